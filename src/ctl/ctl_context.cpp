/*
 * Opens the library for one command run, guards it with the writer lock, and turns command words
 * into checked values. Changing commands go through library() or appender(), which both take the
 * lock before reading anything; existingLibrary() reads without it. What was opened is kept and
 * handed out again, so the first opening settles how the library is held. A calendar from --tz has
 * to be set before that, since it is passed on only at opening. Malformed words raise UsageError,
 * while ids are looked up in the opened library before a change begins.
 */
#include "ctl_context.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

#include "ctl_suggest.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad::ctl {

namespace {

// Where the library's folder came from, as a message says it.
std::string locationOrigin(const std::optional<std::string>& libraryRoot) {
  // Tests the same sources in the same order as Context::libraryLocation(); if the two drift
  // apart, the message names the wrong origin.
  if (libraryRoot) return "given by --library";
  if (std::getenv("STOWPAD_LIBRARY") != nullptr) return "from STOWPAD_LIBRARY";
  return "the default library";
}

// STOWPAD_LOCK_WAIT: how many seconds to wait for another writer (a decimal number).
std::chrono::milliseconds lockWait() {
  const char* text = std::getenv("STOWPAD_LOCK_WAIT");
  // An empty variable counts as unset.
  if (text == nullptr || *text == '\0') return LibraryLock::kDefaultWait;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  // Text after the number, as in "5s", is refused because end does not reach the terminator. The
  // negated comparison also refuses NaN, which `seconds < 0` would let through, and the upper
  // bound keeps infinity and huge values away from the cast below.
  if (*end != '\0' || !(seconds >= 0) || seconds > 86'400) {
    throw Error::application(ApplicationErrorCode::invalidSetting, std::string("STOWPAD_LOCK_WAIT is not a number of seconds: ") + text);
  }
  // Fractions of a millisecond are dropped: "0.25" waits 250 ms, "0.0005" does not wait.
  return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
}

}  // namespace

std::string Context::libraryLocation() const {
  if (libraryRoot) return *libraryRoot;
  if (const char* chosen = std::getenv("STOWPAD_LIBRARY")) return chosen;
  return Library::defaultRoot();
}

// The lock is taken by the first call and stays in lock_ as long as the Context lives; later calls
// only return the root, so library() can follow appender() without waiting on its own lock.
std::string Context::lockLibraryFolder() {
  const std::string root = libraryLocation();
  if (!lock_) {
    // The folder must exist to be locked; the library itself is read only under the lock.
    fs::createDirectories(fs::absolutePath(root));
    lock_.emplace(LibraryLock::acquire(fs::absolutePath(root), lockWait()));
  }
  return root;
}

LibraryAppender* Context::appender() {
  if (appender_) return &*appender_;
  // With the whole library already open, additions have to go through that object.
  if (library_) return nullptr;
  const std::string root = lockLibraryFolder();
  // When this yields nothing the lock stays held, and the caller's next step, library(), opens
  // under it.
  appender_ = LibraryAppender::open(root);
  return appender_ ? &*appender_ : nullptr;
}

// `opening` counts only for the call that opens the library; later calls get the same object
// whatever they pass.
Library& Context::library(Library::Opening opening) {
  if (!library_) {
    const std::string root = lockLibraryFolder();
    library_.emplace(root, opening);
    giveCalendarTo(*library_);
    // Printed, not thrown: the change itself is saved, so the command still succeeds.
    library_->setCleanupFailed([](const Error& error) {
      std::cerr << "stowpadctl: saved, but an old copy could not be removed (" << error.description()
                << "); `stowpadctl check --repair` clears it\n";
    });
  }
  return *library_;
}

Library::LeftoverFound reportLeftovers(std::string command) {
  // The returned function owns its copy of the command name, as it is called after this function
  // has returned.
  return [command = std::move(command)](const fs::StagingFolder::Stale& stale) {
    if (stale.failure) {
      std::cerr << fmt::format("stowpadctl: could not remove \"{}\", left by an interrupted {}: {}\n",
                               stale.path, command, stale.failure->description());
    } else {
      std::cerr << fmt::format("stowpadctl: removed \"{}\", left by an interrupted {}\n", stale.path, command);
    }
  };
}

Library& Context::existingLibrary() {
  if (library_) return *library_;
  // Made absolute so that the message below shows where a relative path really led.
  const std::string root = fs::absolutePath(libraryLocation());
  try {
    library_.emplace(root, Library::Opening::existing);
  } catch (const Error& error) {
    // Only a missing library gets the longer explanation; a damaged or unreadable one keeps its
    // own error.
    if (!error.is(FileErrorKind::readNoSuchFile)) throw;
    // Separates a mistyped folder from an existing folder that holds no library file.
    const bool folderExists = fs::entryFacts(root).has_value();
    throw Error::fileDescribed(FileErrorKind::readNoSuchFile,
                fmt::format("No library at \"{}\" ({}): {}.\n"
                            "Choose another library with --library DIR, STOWPAD_LIBRARY=DIR or "
                            "\"stowpadctl select-root DIR\".",
                            root, locationOrigin(libraryRoot),
                            folderExists ? fmt::format("\"{}\" does not exist", fs::join(root, library_layout::kLibraryFileName))
                                         : std::string("the folder does not exist")));
  }
  giveCalendarTo(*library_);
  return *library_;
}

const Calendar& Context::calendar() {
  // Leaves calendarGiven_ false, so a calendar looked up here is not handed to the library as if
  // --tz had chosen it.
  if (!calendar_) calendar_ = Calendar::current();
  return *calendar_;
}

void Context::giveCalendarTo(Library& library) const {
  // calendarGiven_ is set only together with calendar_, which makes the dereference valid.
  if (calendarGiven_) library.setCalendar(*calendar_);
}

void Context::answer(const Json& value) { out << writeJson(value, JsonKeyOrder::sorted) << '\n'; }

std::vector<std::string> splitOptionValues(const std::vector<std::string>& words) {
  std::vector<std::string> split;
  bool optionsEnded = false;
  for (const std::string& word : words) {
    if (word == "--") optionsEnded = true;
    const std::size_t equals = word.find('=');
    // Splits at the first "=": "--name=a=b" gives "--name" and "a=b", and "--kind=" gives an empty
    // value. A word like "--=x", with no name before the sign, stays whole, as does everything
    // from "--" on.
    if (optionsEnded || !word.starts_with("--") || equals == std::string::npos || equals == 2) {
      split.push_back(word);
      continue;
    }
    split.push_back(word.substr(0, equals));
    split.push_back(word.substr(equals + 1));
  }
  return split;
}

Arguments::Arguments(const std::vector<std::string>& words, std::initializer_list<const char*> valued,
                     std::initializer_list<const char*> flags) {
  const auto known = [](std::initializer_list<const char*> names, const std::string& name) {
    return std::find_if(names.begin(), names.end(), [&](const char* v) { return name == v; }) != names.end();
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      positional_.insert(positional_.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
      return;
    }
    // A word with a single dash, such as "-x", counts as positional.
    if (!word.starts_with("--")) {
      positional_.push_back(word);
      continue;
    }
    const std::string name = word.substr(2);
    if (known(flags, name)) {
      flags_.insert(name);
      continue;
    }
    if (!known(valued, name)) {
      std::vector<std::string> options;
      for (const char* option : valued) options.push_back(std::string("--") + option);
      for (const char* option : flags) options.push_back(std::string("--") + option);
      throw UsageError{"unknown option " + word + didYouMean(word, options)};
    }
    // The next word is taken as the value whatever it looks like, so "--name --kind" sets the name
    // to "--kind". When an option is repeated, the last value wins.
    if (i + 1 >= words.size()) throw UsageError{"option " + word + " needs a value"};
    options_[name] = words[++i];
  }
}

std::optional<std::string> Arguments::option(const std::string& name) const {
  const auto found = options_.find(name);
  if (found == options_.end()) return std::nullopt;
  return found->second;
}

// Returns a reference into this object, so callers that keep it must keep the Arguments too; a
// temporary serves only within one expression.
const std::vector<std::string>& Arguments::require(std::size_t count) const {
  if (positional_.size() != count) {
    throw UsageError{"expected " + std::to_string(count) + " argument" + (count == 1 ? "" : "s")};
  }
  return positional_;
}

Uuid parseId(const std::string& text) {
  const auto id = Uuid::parse(text);
  if (!id) throw UsageError{"not a UUID: " + text};
  return *id;
}

// Strikes the known ids from a copy in one pass over the items; what remains is unknown and is
// named in a single error, so the user sees every wrong id at once.
void requireMaterials(const Library& library, const std::set<Uuid>& ids) {
  std::set<Uuid> unknown = ids;
  for (const Capture& capture : library.items()) unknown.erase(capture.id);
  if (unknown.empty()) return;
  std::string listed;
  for (const Uuid& id : unknown) listed += (listed.empty() ? "" : ", ") + id.string();
  const char* what = unknown.size() == 1 ? "no material with id " : "no materials with ids ";
  throw Error::application(ApplicationErrorCode::notFound, what + listed + " (nothing was changed)");
}

void requireCollection(const Library& library, const Uuid& batch) {
  for (const CaptureCollection& collection : library.collections()) {
    if (collection.id == batch) return;
  }
  throw Error::application(ApplicationErrorCode::notFound,
                           "no collection with id " + batch.string() + " (nothing was changed)");
}

Timestamp parseTime(const std::string& text) {
  const auto time = Timestamp::parseIso8601(text);
  if (!time) throw UsageError{"not an ISO 8601 date-time: " + text};
  return *time;
}

CaptureSource parseSource(const std::string& text) {
  const auto value = captureSource(text);
  if (!value) throw UsageError{"unknown source: " + text};
  return *value;
}

CaptureOrigin parseOrigin(const std::string& text) {
  const auto value = captureOrigin(text);
  if (!value) throw UsageError{"unknown origin: " + text};
  return *value;
}

CaptureCategory parseCategory(const std::string& text) {
  const auto value = captureCategory(text);
  if (!value) throw UsageError{"unknown category: " + text};
  return *value;
}

// Accepts exactly these two lowercase words; "ON" or "1" is a usage error.
bool parseSwitch(const std::string& text) {
  if (text == "on") return true;
  if (text == "off") return false;
  throw UsageError{"expected on or off, not " + text};
}

// Goes through the stored encoding and back, so answers follow the stored fields without a second
// list of them here.
Json captureJson(const Capture& capture) { return parseJson(encodeCapture(capture)); }

}  // namespace stowpad::ctl
