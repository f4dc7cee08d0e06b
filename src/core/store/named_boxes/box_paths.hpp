// Where the named-box layout keeps a stored file: the box folder of a record and the
// box path of the records that share one stored file. Store-internal; a FolderNames
// is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "stowpad/model/capture.hpp"
#include "stowpad/platform/uuid.hpp"
#include "stowpad/time/calendar.hpp"

namespace stowpad::box_paths {

inline constexpr std::size_t kMaxNameBytes = 255;
inline constexpr std::size_t kIdPrefixLength = 8;
inline constexpr std::size_t kBatchPrefixLength = 6;

// `name` cut so that it fits in `room` bytes, on character boundaries; "Box" when
// nothing is left. Names already within the room are returned unchanged.
std::string fitName(std::string name, std::size_t room);

// The leaf of a record's stored file (after the id prefix).
std::string leafName(const Capture& capture, std::size_t room);

// Box folder names of one save, computed once per collection: a name depends only on
// the fields compared here and on the calendar, which is fixed for the save.
class FolderNames {
 public:
  explicit FolderNames(const Calendar& calendar) : calendar_(calendar) {}

  const std::string& folderOf(const Capture& capture);

 private:
  struct Entry {
    double day = 0;
    std::int64_t number = 0;
    std::optional<std::string> name;
    std::optional<std::string> kind;
    std::string folder;
  };
  const Calendar& calendar_;
  std::unordered_map<Uuid, Entry, UuidHash> byBatch_;
};

// The box path of the file that `representative` shares with its group, into `out`.
void assignBoxPath(const Capture& representative, FolderNames& folders, std::string& out);

}  // namespace stowpad::box_paths
