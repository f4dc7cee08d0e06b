#include "stowpad/platform/error.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace stowpad {

namespace {

std::string lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string fileDescription(FileErrorKind kind, std::string_view path) {
  switch (kind) {
    case FileErrorKind::readNoSuchFile:
      return fmt::format("The file \"{}\" couldn't be opened because there is no such file.", lastComponent(path));
    case FileErrorKind::readCorruptFile:
      return fmt::format("The file \"{}\" couldn't be opened because it isn't in the correct format.", lastComponent(path));
    case FileErrorKind::writeInvalidFileName:
      return path.empty() ? std::string("The file name is invalid.")
                          : fmt::format("The file name \"{}\" is invalid.", std::string(path));
    case FileErrorKind::writeFileExists:
      return fmt::format("The file \"{}\" couldn't be saved because a file with the same name already exists.",
                         lastComponent(path));
    case FileErrorKind::readUnknown:
      break;
  }
  return fmt::format("The file \"{}\" couldn't be opened.", lastComponent(path));
}

}  // namespace

Error::Error(ErrorDomain domain, std::int64_t code, std::string description)
    : domain_(domain), code_(code), description_(std::move(description)) {}

Error Error::file(FileErrorKind kind, std::string_view path) {
  return Error(ErrorDomain::file, static_cast<std::int64_t>(kind), fileDescription(kind, path));
}

Error Error::posix(int errnoValue, std::string_view path) {
  std::string message = std::strerror(errnoValue);
  if (!path.empty()) message = fmt::format("{}: {}", std::string(path), message);
  return Error(ErrorDomain::posix, errnoValue, std::move(message));
}

Error Error::fromErrno(int errnoValue, std::string_view path, bool reading) {
  if (reading && errnoValue == ENOENT) return file(FileErrorKind::readNoSuchFile, path);
  if (errnoValue == EEXIST) return file(FileErrorKind::writeFileExists, path);
  return posix(errnoValue, path);
}

Error Error::application(std::int64_t code, std::string message) {
  return Error(ErrorDomain::application, code, std::move(message));
}

Error Error::json(std::string message) { return Error(ErrorDomain::json, 0, std::move(message)); }

std::string_view Error::domainName(ErrorDomain domain) noexcept {
  switch (domain) {
    case ErrorDomain::file: return "file";
    case ErrorDomain::posix: return "posix";
    case ErrorDomain::application: return "Stowpad";
    case ErrorDomain::json: return "json";
    case ErrorDomain::favoritePlacement: return "FavoritePlacementError";
  }
  return "unknown";
}

}  // namespace stowpad
