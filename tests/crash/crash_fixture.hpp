// The libraries the crash trials start from, and the stowpadctl operations they
// interrupt. A fixture is a folder holding "library" (the library), "sources" (what
// the add operations copy in) and "data" (XDG_DATA_HOME, so "data/Trash" is the
// trash); every trial works on a fresh copy of one. Used by one thread.
#pragma once

#include <string>
#include <vector>

#include "stowpad/platform/uuid.hpp"

namespace stowpad::crash {

enum class Layout { flat, named, dirty };

// What the operations refer to in a fixture.
struct Fixture {
  Layout layout = Layout::flat;
  std::string folder;
  std::vector<Uuid> homeIds;       // materials in the current box
  std::vector<Uuid> bigFileIds;    // file materials of some hundred kilobytes
  Uuid twinOwner;                  // a "Capture-" recording with its twin in Recordings/
  Uuid tripBatch;                  // a named manual collection
  Uuid dailyBatch;                 // a daily collection
};

// How much data a fixture holds: `large` widens the moments worth killing, `small`
// keeps a short run short.
enum class Size { large, small };

// Builds the fixture of `layout` in `folder` (which must not exist). A dirty fixture
// is the named one plus what interrupted operations leave: copies, a staging folder
// holding a record's file, stray files and empty folders.
Fixture buildFixture(Layout layout, const std::string& folder, Size size);

// One mutating stowpadctl command on one fixture.
struct Operation {
  std::string name;
  Layout layout;
  std::vector<std::string> arguments;  // after --library DIR --tz UTC
  // Temporary names the command may leave when interrupted, besides the atomic
  // writers' ".tmp" files (prefixes such as ".material-").
  std::vector<std::string> stagingPrefixes;
  // Records (and their files) the command removes from the library on purpose.
  std::vector<Uuid> removes;
  // Whether its files may leave for the trash (system-trash).
  bool trashes = false;
  // Whether records may miss their files until a repair (files staged before save).
  bool stagesFilesBeforeSaving = false;
};

// The operations on `fixture`, named "command (layout)".
std::vector<Operation> operationsOn(const Fixture& fixture);

const char* layoutName(Layout layout);

}  // namespace stowpad::crash
