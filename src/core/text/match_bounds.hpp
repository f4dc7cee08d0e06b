// MatchBounds: where in a text a match of processed elements may start and end.
// ICU's string search accepts elements [a, b) that equal the query's only when
//  - a starts at a character (grapheme cluster) boundary and is no later element
//    of an expansion;
//  - the element after the match is no later element of the last one's expansion,
//    and the match's end, moved forward to the next character boundary, stays
//    within the text before that element (or the end may fall inside a cluster
//    where the next element starts a new character at a normalisation boundary).
// Whether a start is allowed depends on element a alone, and whether an end is
// allowed on elements b - 1 and b alone, so both are worked out once per text:
// a text contains a query exactly when the query's elements occur at some a with
// `start[a]` and `end[a + length]`.
#pragma once

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <vector>

#include "core/text/processed_elements.hpp"

namespace stowpad::text {

struct MatchBounds {
  std::vector<std::uint8_t> start;  // per element
  std::vector<std::uint8_t> end;    // per element index 1..n (the element after the match); [0] unused
};

// The bounds of `elements` of `text`, with `characters` a character break iterator
// of the collator's locale (its text is replaced). False when ICU fails.
bool matchBounds(const icu::UnicodeString& text, const std::vector<ProcessedElement>& elements,
                 icu::BreakIterator& characters, const icu::Normalizer2& nfd, MatchBounds& out);

}  // namespace stowpad::text
