// ProcessedElements: the collation elements a string search compares, with where
// each comes from in the text. ICU's string search turns each collation element of
// the text into a 64-bit "processed" element keeping only the levels of the
// collator's strength (primary << 48 | secondary << 32 at secondary strength),
// drops the elements that become zero, and under shifted alternate handling drops
// variable elements and the marks that follow them. The element's `low` and `high`
// are the iterator's UTF-16 offsets before and after the raw element was read:
// `low == high` marks an element of an expansion after its first.
// The search form rebuilds a text's elements from these, so they must be made
// exactly as the search makes them; a differential test holds the two together.
#pragma once

#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <vector>

namespace stowpad::text {

struct ProcessedElement {
  std::uint64_t value = 0;
  std::int32_t low = 0;
  std::int32_t high = 0;
};

// What a collator's processing depends on, read once.
class ElementProcessing {
 public:
  explicit ElementProcessing(const icu::RuleBasedCollator& collator);

  // The processed elements of `text`, processed from its start as a search does.
  // False when ICU fails.
  bool elementsOf(const icu::UnicodeString& text, std::vector<ProcessedElement>& out) const;
  // Whether a query of `text` has an element left once masked to the strength as
  // the search's pattern check does; a query without one is searched by ICU alone.
  bool hasWeightedElement(const icu::UnicodeString& text) const;
  // The primary weight (the top 16 bits) of a processed element.
  static std::uint32_t primaryOf(std::uint64_t value) { return static_cast<std::uint32_t>(value >> 48); }

 private:
  const icu::RuleBasedCollator& collator_;
  bool shifted_ = false;
  std::uint32_t variableTop_ = 0;
};

}  // namespace stowpad::text
