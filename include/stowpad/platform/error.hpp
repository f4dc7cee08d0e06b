// The one error type of the system: a domain, a numeric code and a human-readable
// description. Every failure of the core is thrown as a stowpad::Error.
// Plain value; safe to copy across threads.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <string_view>

#include "stowpad/platform/application_error.hpp"

namespace stowpad {

enum class ErrorDomain {
  file,               // file-system errors with the kinds below
  posix,              // a POSIX errno, code = errno
  application,        // the "Stowpad" domain
  json,               // JSON text that cannot be read or written
  favoritePlacement,  // FavoritePlacementError cases, code = case index
};

// Codes of the file domain.
enum class FileErrorKind : std::int64_t {
  readUnknown = 256,
  readCorruptFile = 259,
  readNoSuchFile = 260,
  readTooLarge = 263,
  writeInvalidFileName = 514,
  writeFileExists = 516,
};

// Whether a failed system call was reading something that should exist or making or
// changing something.
enum class FileAccess { reading, writing };

class Error : public std::exception {
 public:
  Error(ErrorDomain domain, std::int64_t code, std::string description);

  // A file-domain error; the description names `path` in full (a relative path is
  // completed with the current folder), except for writeInvalidFileName, whose
  // `path` is the refused name and is quoted as given.
  static Error file(FileErrorKind kind, std::string_view path = {});
  // A file-domain error of `kind` whose description says more than the kind's own
  // sentence: what was being done, and why it failed.
  static Error fileDescribed(FileErrorKind kind, std::string description);
  // A POSIX error carrying `errnoValue`; `path` (optional), in full, names the item concerned.
  static Error posix(int errnoValue, std::string_view path = {});
  // A POSIX error carrying `errnoValue`, described as `failed` (what could not be
  // done, such as "cannot start xdg-open") + ": " + the system's text for it.
  static Error posixWhile(int errnoValue, std::string_view failed);
  // The error a failed system call on `path` becomes: ENOENT while reading maps to
  // readNoSuchFile, EEXIST to writeFileExists, everything else stays a POSIX error.
  static Error fromErrno(int errnoValue, std::string_view path, FileAccess access);
  // An error of the "Stowpad" domain whose description is `message`.
  static Error application(ApplicationErrorCode code, std::string message);
  // Malformed or unencodable JSON.
  static Error json(std::string message);

  ErrorDomain domain() const noexcept { return domain_; }
  std::int64_t code() const noexcept { return code_; }
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  bool is(ErrorDomain domain, std::int64_t code) const noexcept { return domain_ == domain && code_ == code; }
  bool is(FileErrorKind kind) const noexcept { return is(ErrorDomain::file, static_cast<std::int64_t>(kind)); }
  bool is(ApplicationErrorCode code) const noexcept {
    return is(ErrorDomain::application, static_cast<std::int64_t>(code));
  }

  // The domain's name as the system spells it ("Stowpad" for the application domain).
  static std::string_view domainName(ErrorDomain domain) noexcept;

 private:
  ErrorDomain domain_;
  std::int64_t code_;
  std::string description_;
};

}  // namespace stowpad
