// The one place that decides what a safe name is and how a relative path is turned
// into a location below a root without leaving it and without following a link
// below it. The store, the owned-path checker, the snapshot's pictures and the
// backup all go through here. Free functions; thread-safe.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace stowpad::safe_path {

// One file or folder name: not empty, not "." or "..", without "/" or NUL.
bool isComponent(std::string_view name) noexcept;

// A relative path made of components as above, joined by single "/" (so no leading,
// trailing or doubled slash).
bool isRelativePath(std::string_view path) noexcept;

// Splits a relative path at "/"; throws file error 514 when a component is empty,
// "." or "..", or contains NUL. The views point into `relativePath`.
std::vector<std::string_view> components(std::string_view relativePath);

// What examining one entry (lstat) found.
enum class EntryState { present, presentDirectory, missing, symbolicLink, failed };

// What examining one entry found, with its lstat facts when it exists.
struct Entry {
  EntryState state = EntryState::missing;
  int error = 0;  // with EntryState::failed
  struct stat facts {};
};
// Examines `path` with lstat, never following a link.
Entry examine(const std::string& path);

// Throws for the states that end a path check: a link (514) or another errno (POSIX).
void requireAcceptable(EntryState state, int error, std::string_view path);

// The absolute location of `relativePath` under `root`. The components must pass
// components() (else file error 514). The root is standardized and its links
// resolved; each appended component is examined without following links: a symbolic
// link fails with 514, a missing entry is accepted (the rest need not exist), any
// other failure is a POSIX error with its errno. Only inspects; creates nothing.
std::string resolveBelow(std::string_view relativePath, std::string_view root);
// The same below a root that is already standardized with its links resolved (for
// callers that resolve many paths below one root).
std::string resolveBelowResolved(std::string_view relativePath, std::string resolvedRoot);

}  // namespace stowpad::safe_path
