// LibraryPath: the only way a stored relative path becomes a location inside a
// library folder. Namespace of free functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace stowpad::LibraryPath {

// The absolute location of `relativePath` under `root`. Every component must be
// non-empty, not "." or "..", and free of NUL (else file error 514). The root is
// standardized and its links resolved; each appended component is examined without
// following links: a symbolic link fails with 514, a missing entry is accepted (the
// rest need not exist), any other failure is a POSIX error with its errno.
// Only inspects; creates nothing.
std::string child(std::string_view relativePath, std::string_view root);

}  // namespace stowpad::LibraryPath
