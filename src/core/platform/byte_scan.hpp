// Finding the bytes of a JSON string that need attention, sixteen at a time where
// the processor allows. Shared by the reader (quote, backslash, control characters)
// and the writer (the same, plus the solidus it escapes). Thread-safe.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stowpad::byte_scan {

// Index of the first '"', '\\', control character or (when `withSolidus`) '/' at or
// after `at`; n when there is none. Sets `sawHigh` when a byte >= 0x80 was passed.
template <bool withSolidus>
inline std::size_t findSpecial(const unsigned char* s, std::size_t at, std::size_t n, bool& sawHigh) noexcept {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i solidus = _mm_set1_epi8('/');
  const __m128i control = _mm_set1_epi8(0x1F);
  while (at + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
    __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                   _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));  // v <= 0x1F
    if constexpr (withSolidus) special = _mm_or_si128(special, _mm_cmpeq_epi8(v, solidus));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (mask != 0) {
      const int first = __builtin_ctz(mask);
      if ((high & ((1u << first) - 1)) != 0) sawHigh = true;
      return at + static_cast<std::size_t>(first);
    }
    if (high != 0) sawHigh = true;
    at += 16;
  }
  if (at < n && n >= 16) {
    // The last bytes, as the sixteen that end the text (those before `at` were seen).
    const std::size_t base = n - 16;
    const unsigned fresh = 0xFFFFu << (at - base);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + base));
    __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                   _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
    if constexpr (withSolidus) special = _mm_or_si128(special, _mm_cmpeq_epi8(v, solidus));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special)) & fresh;
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v)) & fresh;
    if (mask == 0) {
      if (high != 0) sawHigh = true;
      return n;
    }
    const int first = __builtin_ctz(mask);
    if ((high & ((1u << first) - 1)) != 0) sawHigh = true;
    return base + static_cast<std::size_t>(first);
  }
#endif
  for (; at < n; ++at) {
    const unsigned char c = s[at];
    if (c == '"' || c == '\\' || c < 0x20 || (withSolidus && c == '/')) return at;
    if (c >= 0x80) sawHigh = true;
  }
  return n;
}

}  // namespace stowpad::byte_scan
