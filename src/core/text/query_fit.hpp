// QueryFit: a proof, cheap to check, that a query cannot be contained in a text, so
// that a very long query is answered without building a collation searcher for it.
//
// A match pairs the query's collation elements with those of a part of the text,
// ignoring the elements without a primary or secondary weight. Each query character
// that has such a weight on its own contributes at least one element, except that a
// contraction joins at most kMaxContractionCharacters characters into its elements;
// and one byte of UTF-8 text expands to at most kMaxElementsPerTextByte elements. So a
// query with more than kMaxContractionCharacters * kMaxElementsPerTextByte weighted
// characters per text byte cannot match. The two limits hold for ICU's data in every
// collation locale (a test recomputes them from the installed data).
// One per query; not synchronised.
#pragma once

#include <unicode/coleitr.h>
#include <unicode/tblcoll.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace stowpad::text {

class QueryFit {
 public:
  // Myanmar contractions join six characters (ICU 72).
  static constexpr std::uint64_t kMaxContractionCharacters = 6;
  // U+FDFD expands to 22 weighted elements from 3 bytes under "ar" (ICU 72: 7.33).
  static constexpr std::uint64_t kMaxElementsPerTextByte = 8;

  // Counts the weighted characters of `query` (UTF-8; a byte that is not UTF-8
  // counts as unweighted). Time linear in the query, memory bounded.
  QueryFit(std::string_view query, const icu::RuleBasedCollator& collator);

  std::uint64_t weightedCharacters() const noexcept { return weighted_; }

  // False only when no text of `textBytes` bytes can contain the query.
  bool mayFit(std::size_t textBytes) const noexcept {
    constexpr std::uint64_t kPerByte = kMaxContractionCharacters * kMaxElementsPerTextByte;
    // weighted <= kPerByte * textBytes, without overflow
    return textBytes >= weighted_ / kPerByte + (weighted_ % kPerByte != 0 ? 1 : 0);
  }

  // Whether the character `c` alone has an element with a primary or secondary weight.
  static bool isWeighted(icu::CollationElementIterator& elements, UChar32 c);

 private:
  std::uint64_t weighted_ = 0;
};

}  // namespace stowpad::text
