#include "core/text/query_fit.hpp"

#include <unicode/utf8.h>

#include <array>

namespace stowpad::text {

namespace {

constexpr UChar32 kCodePoints = 0x110000;
// Characters per block of the table below: 1 KiB of two-bit states.
constexpr UChar32 kBlockCharacters = 4096;

// Remembers, two bits per character, whether a character is weighted: 0 not yet
// known, 1 weighted, 2 not. The states of all of Unicode take 272 KiB, kept in
// blocks of 4,096 characters made as the query's characters need them. A whole
// table for every query that held more than ASCII was zeroed and, when freshly
// mapped, faulted in page by page: up to about 1 ms here (68 pages), more than the
// rest of a short query's set-up.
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
    if (blocks_.empty()) blocks_.resize(kCodePoints / kBlockCharacters);
    auto& block = blocks_[static_cast<std::size_t>(c / kBlockCharacters)];
    if (!block) block = std::make_unique<Block>();
    const std::size_t at = static_cast<std::size_t>(c % kBlockCharacters) / 4;
    const int shift = (c % 4) * 2;
    int state = ((*block)[at] >> shift) & 3;
    if (state == 0) {
      state = QueryFit::isWeighted(*elements_, c) ? 1 : 2;
      (*block)[at] = static_cast<std::uint8_t>((*block)[at] | (state << shift));
    }
    return state == 1;
  }

 private:
  using Block = std::array<std::uint8_t, kBlockCharacters / 4>;

  std::unique_ptr<icu::CollationElementIterator> elements_;
  std::uint8_t ascii_[0x80] = {};
  std::vector<std::unique_ptr<Block>> blocks_;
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
