// The paths of isValidUtf8 (json_reader.hpp): sixteen bytes at a time where the
// processor allows, else one code point at a time. Tests force the plain path so that
// both are checked on the same machine; nothing else does.
#pragma once

namespace stowpad::utf8_validation {

enum class Path { fastest, plain };
// The path of every validation from now on; returns the one before. Safe from any thread.
Path force(Path path) noexcept;

}  // namespace stowpad::utf8_validation
