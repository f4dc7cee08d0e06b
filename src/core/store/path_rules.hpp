// The rules LibraryPath::child applies, shared by the one-off check and the bulk
// checker that validates every record when a library is opened.
#pragma once

#include <cerrno>
#include <string_view>
#include <vector>

namespace stowpad::path_rules {

// Splits a relative path at "/"; throws file error 514 when a component is empty,
// "." or "..", or contains NUL.
std::vector<std::string_view> components(std::string_view relativePath);

// What examining one entry (lstat) found.
enum class EntryState { present, presentDirectory, missing, symbolicLink, failed };

// Throws for the states that end a path check: a link (514) or another errno (POSIX).
void requireAcceptable(EntryState state, int error, std::string_view path);

}  // namespace stowpad::path_rules
