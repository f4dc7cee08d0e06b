// The SHA-256 digest of a regular file's bytes, for finding files with the same
// content among many (a digest narrows the candidates; callers that act on equality
// still compare the bytes). Free function; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace stowpad::fs {

using ContentDigest = std::array<std::uint8_t, 32>;

// Reads the regular file `path` without following a final link and without blocking
// on a FIFO. Missing: file error 260; not a regular file: 256; others: POSIX.
ContentDigest contentDigest(const std::string& path);

// The digest as 64 lower-case hexadecimal digits.
std::string hexDigest(const ContentDigest& digest);

}  // namespace stowpad::fs
