/*
 * Turns the raw collation orders of a text into the values a search compares, keeping the primary
 * and secondary weights and dropping the tertiary. The alternate handling and variable top are
 * read once at construction, so later changes to them on the collator go unnoticed. Each call
 * makes its own iterator and leaves the object unchanged.
 */
#include "core/text/processed_elements.hpp"

#include <unicode/coleitr.h>

#include <memory>

namespace stowpad::text {

ElementProcessing::ElementProcessing(const icu::RuleBasedCollator& collator) : collator_(collator) {
  UErrorCode status = U_ZERO_ERROR;
  shifted_ = collator.getAttribute(UCOL_ALTERNATE_HANDLING, status) == UCOL_SHIFTED;
  variableTop_ = collator.getVariableTop(status);
  // With a top of 0 the unsigned comparisons below are never true, so no element is shifted away.
  if (U_FAILURE(status)) variableTop_ = 0;
}

bool ElementProcessing::elementsOf(const icu::UnicodeString& text, std::vector<ProcessedElement>& out) const {
  out.clear();
  std::unique_ptr<icu::CollationElementIterator> it(collator_.createCollationElementIterator(text));
  if (!it) return false;
  UErrorCode status = U_ZERO_ERROR;
  bool afterVariable = false;  // a shifted variable element was the last one kept or dropped
  for (;;) {
    const std::int32_t low = it->getOffset();
    const std::int32_t raw = it->next(status);
    const std::int32_t high = it->getOffset();
    if (U_FAILURE(status)) return false;
    if (raw == icu::CollationElementIterator::NULLORDER) return true;
    const auto ce = static_cast<std::uint32_t>(raw);
    const std::uint64_t primary = (ce >> 16) & 0xFFFF;
    const std::uint64_t secondary = (ce >> 8) & 0xFF;
    // The flag outlives the dropped marks: after a shifted space, each following element without a
    // primary weight goes too, until one with a primary is kept.
    if ((shifted_ && variableTop_ > ce && primary != 0) || (afterVariable && primary == 0)) {
      if (primary != 0) afterVariable = true;
      continue;  // shifted away: ignorable at this strength
    }
    afterVariable = false;
    const std::uint64_t value = primary << 48 | secondary << 32;
    // A primary of 0x1234 and a secondary of 0x05 give 0x1234000500000000. Dropped elements leave
    // a gap between one element's `high` and the next one's `low`.
    if (value != 0) out.push_back({value, low, high});
  }
}

bool ElementProcessing::hasWeightedElement(const icu::UnicodeString& text) const {
  std::unique_ptr<icu::CollationElementIterator> it(collator_.createCollationElementIterator(text));
  if (!it) return false;
  UErrorCode status = U_ZERO_ERROR;
  constexpr std::uint32_t kSecondaryMask = 0xFFFFFF00;  // primary and secondary orders
  for (std::int32_t raw = it->next(status); U_SUCCESS(status) && raw != icu::CollationElementIterator::NULLORDER;
       raw = it->next(status)) {
    const std::uint32_t masked = static_cast<std::uint32_t>(raw) & kSecondaryMask;
    // Unlike elementsOf, this keeps no memory of a preceding variable element, so a mark after a
    // shifted space still counts.
    if (masked == 0 || (shifted_ && variableTop_ > masked)) continue;
    return true;
  }
  return false;
}

}  // namespace stowpad::text
