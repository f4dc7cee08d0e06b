#include "core/text/query_fit.hpp"

#include <unicode/utf8.h>

namespace stowpad::text {

namespace {

constexpr UChar32 kCodePoints = 0x110000;

// Remembers, two bits per character, whether a character is weighted: 0 not yet
// known, 1 weighted, 2 not. The table for all of Unicode is 272 KiB and only made
// when the query holds more than ASCII.
class WeightedCharacters {
 public:
  explicit WeightedCharacters(const icu::RuleBasedCollator& collator)
      : elements_(collator.createCollationElementIterator(icu::UnicodeString())) {}

  bool usable() const noexcept { return elements_ != nullptr; }

  bool weighted(UChar32 c) {
    if (c < 0x80) {
      if (ascii_[c] == 0) ascii_[c] = QueryFit::isWeighted(*elements_, c) ? 1 : 2;
      return ascii_[c] == 1;
    }
    if (known_.empty()) known_.assign(kCodePoints / 4, 0);
    const std::size_t at = static_cast<std::size_t>(c) / 4;
    const int shift = (c % 4) * 2;
    int state = (known_[at] >> shift) & 3;
    if (state == 0) {
      state = QueryFit::isWeighted(*elements_, c) ? 1 : 2;
      known_[at] = static_cast<std::uint8_t>(known_[at] | (state << shift));
    }
    return state == 1;
  }

 private:
  std::unique_ptr<icu::CollationElementIterator> elements_;
  std::uint8_t ascii_[0x80] = {};
  std::vector<std::uint8_t> known_;
};

}  // namespace

bool QueryFit::isWeighted(icu::CollationElementIterator& elements, UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  elements.setText(icu::UnicodeString(c), status);
  for (int32_t order = elements.next(status); U_SUCCESS(status) && order != icu::CollationElementIterator::NULLORDER;
       order = elements.next(status)) {
    if (icu::CollationElementIterator::primaryOrder(order) != 0 ||
        icu::CollationElementIterator::secondaryOrder(order) != 0) {
      return true;
    }
  }
  return false;
}

QueryFit::QueryFit(std::string_view query, const icu::RuleBasedCollator& collator) {
  WeightedCharacters characters(collator);
  if (!characters.usable()) return;  // counts nothing: every text may fit
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(query.data());
  const std::size_t length = query.size();
  for (std::size_t i = 0; i < length;) {
    if (bytes[i] < 0x80) {
      weighted_ += characters.weighted(bytes[i]) ? 1 : 0;
      ++i;
      continue;
    }
    // U8_NEXT takes 32-bit offsets: decode from a window that starts at `i`.
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(length - i, 4));
    std::int32_t at = 0;
    UChar32 c = 0;
    U8_NEXT(bytes + i, at, window, c);
    i += static_cast<std::size_t>(at);
    if (c >= 0 && characters.weighted(c)) ++weighted_;
  }
}

}  // namespace stowpad::text
