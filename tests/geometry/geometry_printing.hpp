// Readable gtest output for the geometry values.
#pragma once

#include <ostream>

#include "stowpad/geometry/values.hpp"

namespace stowpad {

// gtest finds these overloads by argument type, so they must stay in the namespace of the geometry
// values.
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " × " << s.height; }
inline void PrintTo(const Vector& v, std::ostream* os) { *os << "(" << v.dx << ", " << v.dy << ")"; }
inline void PrintTo(const Rect& r, std::ostream* os) {
  // A null rectangle is named in words, so its coordinates are not mistaken for a real position.
  if (r.isNull()) {
    *os << "null rect";
    return;
  }
  *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}
// Needed for streaming a frame into a failure message; going through PrintTo keeps both forms
// alike.
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
  PrintTo(r, &os);
  return os;
}
inline std::ostream& operator<<(std::ostream& os, const Point& p) {
  PrintTo(p, &os);
  return os;
}

}  // namespace stowpad
