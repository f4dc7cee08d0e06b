/*
 * Decides for each element of a text whether a match may begin at it or stop before it. The break
 * iterator is walked once into a table of character boundaries, which the start and end tests then
 * look up by UTF-16 offset. An end test also weighs the following element and whether the text can
 * be cut there without changing its normalisation.
 */
#include "core/text/match_bounds.hpp"

#include <unicode/utf16.h>

namespace stowpad::text {

namespace {

class Boundaries {
 public:
  // One flag per UTF-16 offset plus one for the text's end, which is a boundary too.
  Boundaries(const icu::UnicodeString& text, icu::BreakIterator& characters)
      : isBoundary_(static_cast<std::size_t>(text.length()) + 1, 0) {
    characters.setText(text);
    for (std::int32_t at = characters.first(); at != icu::BreakIterator::DONE; at = characters.next()) {
      isBoundary_[static_cast<std::size_t>(at)] = 1;
    }
  }
  bool at(std::int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < isBoundary_.size() && isBoundary_[static_cast<std::size_t>(index)];
  }
  // The first boundary after `index`; the text's end when there is none.
  std::int32_t following(std::int32_t index) const {
    // The index must be below the text's length; the scan stops at the last slot whether or not
    // that is flagged.
    auto i = static_cast<std::size_t>(index) + 1;
    while (i + 1 < isBoundary_.size() && !isBoundary_[i]) ++i;
    return static_cast<std::int32_t>(i);
  }

 private:
  std::vector<std::uint8_t> isBoundary_;
};

// Whether the text may be cut at `index` without changing its normalisation.
bool normalizationBoundary(const icu::UnicodeString& text, std::int32_t index, const icu::Normalizer2& nfd) {
  const std::int32_t length = text.length();
  const char16_t* units = text.getBuffer();
  // One side is enough: either the character after the cut starts afresh, or the one before it
  // takes nothing from what follows.
  if (index < length) {
    UChar32 c;
    std::int32_t i = index;
    U16_NEXT(units, i, length, c);
    if (nfd.hasBoundaryBefore(c)) return true;
  }
  if (index > 0) {
    UChar32 c;
    std::int32_t i = index;
    U16_PREV(units, 0, i, c);
    if (nfd.hasBoundaryAfter(c)) return true;
  }
  return false;
}

// Whether a match whose last element is `last` may end before `next` (the text's
// end when `next` is null).
bool endAllowed(const icu::UnicodeString& text, const ProcessedElement& last, const ProcessedElement* next,
                const Boundaries& boundaries, const icu::Normalizer2& nfd) {
  const std::int32_t length = text.length();
  const std::int32_t minLimit = last.low;
  const std::int32_t maxLimit = next != nullptr ? next->low : length;
  bool found = true;
  // The next element belongs to the same expansion as the last, so a match cannot separate them.
  if (next != nullptr && next->low == next->high) found = false;
  bool midCluster = false;
  if (length > maxLimit && next != nullptr) {
    midCluster = ElementProcessing::primaryOf(next->value) != 0 && maxLimit >= last.high && next->high > maxLimit &&
                 normalizationBoundary(text, maxLimit, nfd);
  }
  std::int32_t limit = maxLimit;
  if (minLimit < maxLimit) {
    // A later element of an expansion has no width; when dropped characters follow it, the match
    // ends right where it stands, if that is a boundary.
    if (minLimit == last.high && boundaries.at(minLimit)) {
      limit = minLimit;
    } else {
      // Take "e" with a combining accent that has no primary weight: after the "e", `maxLimit` is
      // 1 but the next boundary is 2, so `limit` becomes 2 and the end is refused below.
      const std::int32_t after = boundaries.following(minLimit);
      if (after >= last.high && (!midCluster || after < maxLimit)) limit = after;
    }
  }
  if (!midCluster && (limit > maxLimit || !boundaries.at(limit))) found = false;
  return found;
}

}  // namespace

bool matchBounds(const icu::UnicodeString& text, const std::vector<ProcessedElement>& elements,
                 icu::BreakIterator& characters, const icu::Normalizer2& nfd, MatchBounds& out) {
  const Boundaries boundaries(text, characters);
  const std::size_t n = elements.size();
  out.start.assign(n, 0);
  out.end.assign(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    out.start[i] = boundaries.at(elements[i].low) && elements[i].low != elements[i].high;
  }
  for (std::size_t j = 1; j <= n; ++j) {
    // The last element has no successor, so its end is tested against the text's end.
    out.end[j] = endAllowed(text, elements[j - 1], j < n ? &elements[j] : nullptr, boundaries, nfd);
  }
  return true;
}

}  // namespace stowpad::text
