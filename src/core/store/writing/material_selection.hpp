// The records an operation on materials selects, the ones that remain, and which
// stored files may leave the library with the selection. Used by one thread.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "stowpad/model/capture.hpp"

namespace stowpad {

class Library;

struct MaterialSelection {
  std::vector<Capture> selected;   // library order
  std::vector<Capture> remaining;  // library order
  // `file` -> checked location of the last selected record with that `file`.
  std::map<std::string, std::string> locations;

  // Splits `library`'s items by `ids`. With `locate`, fills `locations` (the first
  // checkedOwnedURL failure propagates).
  enum class Locate { no, yes };
  MaterialSelection(const Library& library, const std::set<Uuid>& ids, Locate locate);

  // The selected `file` values that no remaining record names, in ascending order,
  // minus those whose location is also where a remaining record's stored item is
  // (the same path, or the same device and inode): another record's content is never
  // taken away with the selection.
  std::vector<std::string> filesToMove(const Library& library) const;
};

}  // namespace stowpad
