// CaptureCollection: one archived collection, a dated, numbered group of materials
// that share a `batch`, as Library::collections builds it from the records.
// Plain value; copies are independent; not synchronised.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stowpad/model/capture.hpp"
#include "stowpad/platform/timestamp.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad {

struct CaptureCollection {
  Uuid id;                          // the members' shared batch
  Timestamp date;                   // the collection's date
  std::optional<std::string> name;  // the user's name for it, if any
  std::int64_t number = 0;          // running number among the collections of its day
  bool isFavorite = false;
  std::vector<Capture> captures;    // members not in the trash, newest first; never empty

  friend bool operator==(const CaptureCollection&, const CaptureCollection&) = default;
};

}  // namespace stowpad
