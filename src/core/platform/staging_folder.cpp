#include "stowpad/platform/staging_folder.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "core/platform/fault_injection.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad::fs {

StagingFolder::StagingFolder(const std::string& parent, std::string_view prefix)
    : path_(join(parent, std::string(prefix) + Uuid::random().string())) {
  if (const int injected = faults::check(faults::Operation::create)) throw Error::fromErrno(injected, path_, false);
  if (::mkdir(path_.c_str(), 0755) != 0) throw Error::fromErrno(errno, path_, false);
}

StagingFolder::~StagingFolder() {
  if (!owned_) return;
  try {
    if (entryFacts(path_)) removeItem(path_);
  } catch (...) {
  }
}

void StagingFolder::publish(const std::string& destination) {
  moveItem(path_, destination);
  path_ = destination;
  owned_ = false;
}

void StagingFolder::remove() {
  if (entryFacts(path_)) removeItem(path_);
  owned_ = false;
}

}  // namespace stowpad::fs
