#include "stowpad/platform/uuid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "stowpad/platform/error.hpp"

namespace stowpad {

namespace {

// Digit values of hexadecimal characters; -1 for every other byte.
constexpr std::array<std::int8_t, 256> kHexValues = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
  return table;
}();

int hexValue(char c) noexcept { return kHexValues[static_cast<unsigned char>(c)]; }

}  // namespace

Uuid Uuid::random() {
  // The kernel's random source, straight: a program that makes one UUID and ends
  // (stowpadctl add-text) would otherwise pay for loading and seeding a user-space
  // generator (about 1 ms of OpenSSL's start-up) to draw 16 bytes.
  std::array<std::uint8_t, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t drawn = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (drawn < 0 && errno == EINTR) continue;
    if (drawn <= 0) {
      throw Error::application(ApplicationErrorCode::facilityUnavailable, "The system's random source failed.");
    }
    got += static_cast<std::size_t>(drawn);
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) noexcept {
  // Offsets of the 16 digit pairs in the 8-4-4-4-12 form.
  static constexpr std::uint8_t kPairs[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  // A bad digit is -1, whose sign bit survives every OR, so one test after the loop covers all 32
  // digits.
  int bad = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    const int high = hexValue(text[kPairs[i]]);
    const int low = hexValue(text[kPairs[i] + 1]);
    bad |= high | low;
    bytes[i] = static_cast<std::uint8_t>((high & 0xF) << 4 | (low & 0xF));
  }
  if (bad < 0) return std::nullopt;
  return Uuid(bytes);
}

std::array<char, 36> Uuid::text() const noexcept {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::array<char, 36> text{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = '-';
    text[at++] = kHex[bytes_[i] >> 4];
    text[at++] = kHex[bytes_[i] & 0xF];
  }
  return text;
}

std::string Uuid::string() const {
  const auto characters = text();
  return std::string(characters.data(), characters.size());
}

std::size_t UuidHash::operator()(const Uuid& id) const noexcept {
  std::uint64_t a;
  std::uint64_t b;
  std::memcpy(&a, id.bytes().data(), 8);
  std::memcpy(&b, id.bytes().data() + 8, 8);
  // Multiplying one half keeps ids with equal halves from all hashing to 0, as a plain XOR would
  // make them. The halves are read in the machine's byte order, so the value can differ between
  // platforms.
  return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL));
}

}  // namespace stowpad
