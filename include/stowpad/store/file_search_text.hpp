// FileSearchText: the text of one searched file as the material search read it, with
// the version of the file it was read from; shared between the library's search
// cache and a running search. Also the table of file extensions that count as plain
// text. Immutable once made: safe to share across threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stowpad {

struct FileSearchText {
  // A file's identity and state when it was read: equal versions mean the cached text
  // still stands for the file.
  struct Version {
    struct Modified {
      std::int64_t seconds = 0;
      std::int64_t nanoseconds = 0;
      friend bool operator==(const Modified&, const Modified&) = default;
    };
    // Device and inode of the file.
    struct Identifier {
      std::uint64_t device = 0;
      std::uint64_t inode = 0;
      friend bool operator==(const Identifier&, const Identifier&) = default;
    };

    std::uint64_t size = 0;
    std::optional<Modified> modified;
    std::optional<Identifier> identifier;
    friend bool operator==(const Version&, const Version&) = default;
  };

  Version version;
  // The decoded text; absent when the bytes were neither UTF-8 nor UTF-16 with a
  // byte-order mark (that answer is kept too).
  std::optional<std::string> value;
};

// Whether a file extension (without the dot) names a plain-text type. The table is
// fixed and compared without regard to ASCII letter case; an empty extension is not
// plain text.
bool isPlainTextExtension(std::string_view extension) noexcept;

}  // namespace stowpad
