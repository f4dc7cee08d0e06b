// UTF-8 validation. On processors with SSSE3, sixteen bytes at a time by looking up
// each byte's high nibble and the previous byte's nibbles in small tables whose bits
// stand for the ways a sequence can be wrong (too short, too long, overlong,
// surrogate, past U+10FFFF, a continuation too many); every bit that all three
// lookups share is an error. Elsewhere, and for short texts, one code point at a time.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define STOWPAD_UTF8_BLOCKS 1
#endif

#include "core/platform/utf8_validation.hpp"
#include "stowpad/platform/json_reader.hpp"

namespace stowpad {

namespace {

constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// One code point at a time, runs of ASCII eight bytes at a time: for short texts and
// processors without SSSE3.
bool isValidUtf8Scalar(std::string_view text) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  auto continuation = [&](std::size_t at) { return at < n && (s[at] & 0xC0) == 0x80; };
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t v;
      std::memcpy(&v, s + i, 8);
      if ((v & kHighs) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
    } else if (c < 0xC2) {
      return false;  // a continuation byte first, or an overlong two-byte form
    } else if (c < 0xE0) {
      if (!continuation(i + 1)) return false;
      i += 2;
    } else if (c < 0xF0) {
      if (!continuation(i + 1) || !continuation(i + 2)) return false;
      if ((c == 0xE0 && s[i + 1] < 0xA0) || (c == 0xED && s[i + 1] >= 0xA0)) return false;  // overlong, surrogate
      i += 3;
    } else if (c < 0xF5) {
      if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return false;
      if ((c == 0xF0 && s[i + 1] < 0x90) || (c == 0xF4 && s[i + 1] >= 0x90)) return false;  // overlong, past U+10FFFF
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

#if defined(STOWPAD_UTF8_BLOCKS)

// What can be wrong with the pair of a byte and the one before it, one bit each.
constexpr std::uint8_t kTooShort = 1 << 0;   // a lead, then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;    // a continuation after ASCII
constexpr std::uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;   // F4 90..BF, F5.. 80..BF
constexpr std::uint8_t kSurrogate = 1 << 4;  // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;  // C0..C1 80..BF
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // F5.. 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;     // F0 80..8F
constexpr std::uint8_t kTwoContinuations = 1 << 7;
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;

__attribute__((target("ssse3"))) inline __m128i lookup(const std::uint8_t (&table)[16], __m128i nibbles) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)), nibbles);
}

// The errors of the block `input`, whose bytes continue those of `previous`.
__attribute__((target("ssse3"))) inline __m128i blockErrors(__m128i input, __m128i previous) {
  static constexpr std::uint8_t kFirstHigh[16] = {
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,  // ASCII
      kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations,      // continuation
      kTooShort | kOverlong2,                                                          // C_
      kTooShort,                                                                       // D_
      kTooShort | kOverlong3 | kSurrogate,                                             // E_
      kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,                              // F_
  };
  static constexpr std::uint8_t kFirstLow[16] = {
      kCarry | kOverlong3 | kOverlong2 | kOverlong4,  // _0
      kCarry | kOverlong2,                            // _1
      kCarry,
      kCarry,
      kCarry | kTooLarge,  // _4
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000 | kSurrogate,  // _D
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
  };
  static constexpr std::uint8_t kSecondHigh[16] = {
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,  // ASCII
      kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4,    // 8_
      kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge,                     // 9_
      kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,                     // A_
      kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,                     // B_
      kTooShort, kTooShort, kTooShort, kTooShort,                                              // leads
  };
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i before1 = _mm_alignr_epi8(input, previous, 15);
  const __m128i special = _mm_and_si128(
      _mm_and_si128(lookup(kFirstHigh, _mm_and_si128(_mm_srli_epi16(before1, 4), low)),
                    lookup(kFirstLow, _mm_and_si128(before1, low))),
      lookup(kSecondHigh, _mm_and_si128(_mm_srli_epi16(input, 4), low)));
  // Third and fourth bytes of a sequence must be continuations: the one case where
  // two continuations in a row are right.
  const __m128i before2 = _mm_alignr_epi8(input, previous, 14);
  const __m128i before3 = _mm_alignr_epi8(input, previous, 13);
  const __m128i third = _mm_subs_epu8(before2, _mm_set1_epi8(static_cast<char>(0xE0 - 1)));
  const __m128i fourth = _mm_subs_epu8(before3, _mm_set1_epi8(static_cast<char>(0xF0 - 1)));
  const __m128i expected = _mm_and_si128(_mm_cmpgt_epi8(_mm_or_si128(third, fourth), _mm_setzero_si128()),
                                         _mm_set1_epi8(static_cast<char>(0x80)));
  return _mm_xor_si128(expected, special);
}

// Non-zero where the block ends inside a sequence: a lead in one of its last bytes
// that needs more bytes than the block has left.
__attribute__((target("ssse3"))) inline __m128i unfinished(__m128i input) {
  const __m128i limits = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                                       static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  return _mm_subs_epu8(input, limits);
}

__attribute__((target("ssse3"))) bool isValidUtf8Blocks(const unsigned char* s, std::size_t n) noexcept {
  __m128i errors = _mm_setzero_si128();
  __m128i previous = _mm_setzero_si128();
  __m128i previousUnfinished = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (_mm_movemask_epi8(input) == 0) {
      errors = _mm_or_si128(errors, previousUnfinished);  // ASCII cannot finish a sequence
      previousUnfinished = _mm_setzero_si128();
    } else {
      errors = _mm_or_si128(errors, blockErrors(input, previous));
      previousUnfinished = unfinished(input);
    }
    previous = input;
  }
  if (i < n) {
    // The rest, followed by zeros: ASCII, which ends any unfinished sequence in error.
    alignas(16) unsigned char rest[16] = {};
    std::memcpy(rest, s + i, n - i);
    errors = _mm_or_si128(errors, blockErrors(_mm_load_si128(reinterpret_cast<const __m128i*>(rest)), previous));
  } else {
    errors = _mm_or_si128(errors, previousUnfinished);
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) == 0xFFFF;
}

bool hasBlocks() noexcept {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}

#endif

std::atomic<bool> plainForced{false};

}  // namespace

utf8_validation::Path utf8_validation::force(Path path) noexcept {
  return plainForced.exchange(path == Path::plain) ? Path::plain : Path::fastest;
}

bool isValidUtf8(std::string_view text) noexcept {
#if defined(STOWPAD_UTF8_BLOCKS)
  if (text.size() >= 16 && hasBlocks() && !plainForced.load(std::memory_order_relaxed)) return isValidUtf8Blocks(reinterpret_cast<const unsigned char*>(text.data()), text.size());
#endif
  return isValidUtf8Scalar(text);
}

}  // namespace stowpad
