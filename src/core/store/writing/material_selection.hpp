// The records an operation on materials selects, the ones that remain, and which
// stored files may leave the library with the selection. Used by one thread.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "stowpad/model/capture.hpp"

namespace stowpad {

class Library;

struct MaterialSelection {
  std::vector<Capture> selected;             // library order
  std::vector<std::size_t> selectedIndexes;  // their positions in the library, ascending
  // `file` -> checked location of the last selected record with that `file`.
  std::map<std::string, std::string> locations;

  // The records of `library` whose id is in `ids`; the others remain (and are not
  // copied). With `locate`, fills `locations` (the first checkedOwnedURL failure
  // propagates).
  enum class Locate { no, yes };
  MaterialSelection(const Library& library, const std::set<Uuid>& ids, Locate locate);

  // The selected `file` values that no remaining record names, in ascending order,
  // minus those whose location is also where a remaining record's stored item is
  // (the same path, or the same device and inode): another record's content is never
  // taken away with the selection.
  std::vector<std::string> filesToMove(const Library& library) const;
  // Whether a remaining record of `library` has the name `name`.
  bool remainingNamed(const Library& library, const std::string& name) const;

 private:
  // Calls `each` with every remaining record of `library`, in library order.
  template <typename Each>
  void forEachRemaining(const Library& library, Each&& each) const;
};

}  // namespace stowpad
