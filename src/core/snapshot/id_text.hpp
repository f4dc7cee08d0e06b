// The canonical text of a material id (Uuid::text) as a hashable key, so that map
// lookups and set membership by exact text need no allocation. Internal to the
// snapshot model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "stowpad/platform/uuid.hpp"

namespace stowpad::snapshot_detail {

struct IdText {
  std::array<char, 36> chars{};

  explicit IdText(const Uuid& id) noexcept : chars(id.text()) {}
  // Text of exactly 36 characters, copied as it is (no case folding); any other
  // text gives nothing, as it can equal no canonical id text.
  static std::optional<IdText> from(std::string_view text) noexcept {
    if (text.size() != 36) return std::nullopt;
    IdText result;
    std::memcpy(result.chars.data(), text.data(), 36);
    return result;
  }

  std::string_view view() const noexcept { return {chars.data(), chars.size()}; }
  friend bool operator==(const IdText&, const IdText&) = default;

 private:
  IdText() = default;
};

struct IdTextHash {
  std::size_t operator()(const IdText& text) const noexcept {
    // Four 8-byte words and the last four bytes, each folded in with a multiply.
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL;
    for (std::size_t at = 0; at < 32; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.chars.data() + at, 8);
      hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
      hash ^= hash >> 32;
    }
    std::uint32_t tail;
    std::memcpy(&tail, text.chars.data() + 32, 4);
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ULL;
    return static_cast<std::size_t>(hash ^ (hash >> 29));
  }
};

}  // namespace stowpad::snapshot_detail
