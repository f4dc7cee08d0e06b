/*
 * Builds error values out of a domain, a number and a finished message. File kinds get a full
 * sentence, errno values get the system's text, and callers with their own wording have it stored
 * unchanged. fromErrno chooses between the first two, so callers can hand over a raw errno value.
 * Paths are completed while the message is built, so a relative path is resolved against the
 * current folder of that moment and not of the time the message is shown.
 */
#include "stowpad/platform/error.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace stowpad {

namespace {

// The path as a reader should see it in a message: relative paths are taken from
// the current folder, so the message names the full path of what failed.
std::string fullPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::string(path);
  std::array<char, 4096> folder{};
  // When the current folder is gone or its name does not fit the buffer, the path stays as it was
  // given, so a message can still be built.
  if (::getcwd(folder.data(), folder.size()) == nullptr) return std::string(path);
  std::string full(folder.data());
  if (path == ".") return full;
  // With /home/x as the current folder, "./a/b" becomes "/home/x/a/b". Only one leading "./" is
  // dropped, and ".." parts stay as written.
  if (path.starts_with("./")) path.remove_prefix(2);
  // In the root folder getcwd gives "/", which must not get a second slash.
  if (full.back() != '/') full.push_back('/');
  full.append(path);
  return full;
}

std::string fileDescription(FileErrorKind kind, std::string_view path) {
  const std::string full = fullPath(path);
  switch (kind) {
    case FileErrorKind::readNoSuchFile:
      return fmt::format("The file \"{}\" couldn't be opened because there is no such file.", full);
    case FileErrorKind::readCorruptFile:
      return fmt::format("The file \"{}\" couldn't be opened because it isn't in the correct format.", full);
    case FileErrorKind::writeInvalidFileName:
      // `path` is the refused name itself, not a place on disk.
      return path.empty() ? std::string("The file name is invalid.")
                          : fmt::format("The file name \"{}\" is invalid.", std::string(path));
    case FileErrorKind::writeFileExists:
      return fmt::format("The file \"{}\" couldn't be saved because a file with the same name already exists.", full);
    // Both kinds share the general sentence after the switch, so only the code tells them apart.
    case FileErrorKind::readUnknown:
    case FileErrorKind::readTooLarge:
      break;
  }
  return fmt::format("The file \"{}\" couldn't be opened.", full);
}

}  // namespace

Error::Error(ErrorDomain domain, std::int64_t code, std::string description)
    : domain_(domain), code_(code), description_(std::move(description)) {}

Error Error::file(FileErrorKind kind, std::string_view path) {
  return Error(ErrorDomain::file, static_cast<std::int64_t>(kind), fileDescription(kind, path));
}

Error Error::posix(int errnoValue, std::string_view path) {
  std::string message = std::strerror(errnoValue);
  if (!path.empty()) message = fmt::format("{}: {}", fullPath(path), message);
  return Error(ErrorDomain::posix, errnoValue, std::move(message));
}

Error Error::posixWhile(int errnoValue, std::string_view failed) {
  return Error(ErrorDomain::posix, errnoValue, fmt::format("{}: {}", std::string(failed), std::strerror(errnoValue)));
}

Error Error::fileDescribed(FileErrorKind kind, std::string description) {
  return Error(ErrorDomain::file, static_cast<std::int64_t>(kind), std::move(description));
}

// ENOENT becomes the no-such-file kind for reading only; for writing it stays a posix error with
// its number. EEXIST becomes the file-exists kind for either access, so callers can test for a
// taken name by one kind.
Error Error::fromErrno(int errnoValue, std::string_view path, FileAccess access) {
  if (access == FileAccess::reading && errnoValue == ENOENT) return file(FileErrorKind::readNoSuchFile, path);
  if (errnoValue == EEXIST) return file(FileErrorKind::writeFileExists, path);
  return posix(errnoValue, path);
}

Error Error::application(ApplicationErrorCode code, std::string message) {
  return Error(ErrorDomain::application, static_cast<std::int64_t>(code), std::move(message));
}

// The code is 0 for every JSON error, so the message alone carries the detail.
Error Error::json(std::string message) { return Error(ErrorDomain::json, 0, std::move(message)); }

std::string_view Error::domainName(ErrorDomain domain) noexcept {
  switch (domain) {
    case ErrorDomain::file: return "file";
    case ErrorDomain::posix: return "posix";
    case ErrorDomain::application: return "Stowpad";
    case ErrorDomain::json: return "json";
    case ErrorDomain::favoritePlacement: return "FavoritePlacementError";
  }
  // Reached only by a value that is none of the cases above, such as one cast from a number.
  return "unknown";
}

}  // namespace stowpad
