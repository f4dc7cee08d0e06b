#include "core/text/form_pieces.hpp"

#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include "core/text/match_bounds.hpp"

namespace stowpad::text {

namespace {

// Past this many bytes of remembered pieces, they are forgotten and worked out again.
constexpr std::size_t kMaxKnownBytes = 32u << 20;

// Every character of the collator's contractions and prefix rules.
icu::UnicodeSet contractionCharacters(const icu::RuleBasedCollator& collator, bool& read) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet contractions;
  ucol_getContractionsAndExpansions(collator.toUCollator(), contractions.toUSet(), nullptr, true, &status);
  read = U_SUCCESS(status);
  icu::UnicodeSet characters;
  icu::UnicodeSetIterator it(contractions);
  while (it.next()) {
    if (it.isString()) characters.addAll(it.getString());
    else characters.add(it.getCodepoint());
  }
  return characters;
}

}  // namespace

FormPieces::FormPieces(const icu::RuleBasedCollator& collator, ElementCodes& codes)
    : processing_(collator), codes_(codes) {
  UErrorCode status = U_ZERO_ERROR;
  if (collator.getAttribute(UCOL_NUMERIC_COLLATION, status) == UCOL_ON || U_FAILURE(status)) return;
  // The string search breaks characters by the collator's valid locale.
  const icu::Locale locale = collator.getLocale(ULOC_VALID_LOCALE, status);
  characters_.reset(icu::BreakIterator::createCharacterInstance(U_SUCCESS(status) ? locale : icu::Locale::getRoot(), status));
  nfd_ = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status) || !characters_ || nfd_ == nullptr) return;
  findPlainCharacters(collator);
}

void FormPieces::findPlainCharacters(const icu::RuleBasedCollator& collator) {
  bool read = false;
  const icu::UnicodeSet contracted = contractionCharacters(collator, read);
  if (!read) return;
  for (int c = 0x20; c <= 0x7E; ++c) {
    if (contracted.contains(c)) continue;
    if (!processing_.elementsOf(icu::UnicodeString(static_cast<UChar32>(c)), elements_)) return;
    if (elements_.size() != 1 || elements_[0].low != 0 || elements_[0].high != 1 ||
        ElementProcessing::primaryOf(elements_[0].value) == 0) {
      continue;
    }
    std::string code;
    const auto id = codes_.append(elements_[0].value, code);
    if (!id) return;
    codes_.setRuleIfNew(*id, ElementCodes::kMayStart | ElementCodes::kMayEndBefore);
    plain_[static_cast<std::size_t>(c)] = true;
    plainCodes_[static_cast<std::size_t>(c)] = std::move(code);
    if (follower_ == 0) follower_ = static_cast<char16_t>(c);
  }
  available_ = true;
}

const FormPiece& FormPieces::piece(std::string_view utf8, bool startsText, bool endsText) {
  std::string key;
  key.reserve(utf8.size() + 1);
  key.append(utf8);
  key.push_back(static_cast<char>((startsText ? 1 : 0) | (endsText ? 2 : 0)));
  if (const auto found = known_.find(key); found != known_.end()) return found->second;
  if (knownBytes_ > kMaxKnownBytes) {
    known_.clear();
    knownBytes_ = 0;
  }
  FormPiece made = make(utf8, endsText);
  knownBytes_ += key.size() + made.codes.size() + made.exceptions.size() * sizeof(std::uint32_t) + 64;
  return known_.emplace(std::move(key), std::move(made)).first->second;
}

FormPiece FormPieces::make(std::string_view utf8, bool endsText) {
  FormPiece piece;
  piece.exact = false;
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX / 2)) return piece;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  const std::int32_t length = text.length();
  // In the text, a plain character follows: its element bounds the piece's last match.
  if (!endsText) {
    if (follower_ == 0) return piece;
    text.append(follower_);
  }
  if (!processing_.elementsOf(text, elements_)) return piece;
  std::size_t count = elements_.size();
  if (!endsText) {
    if (count == 0 || elements_.back().low != length || elements_.back().high != length + 1) return piece;
    if (count >= 2 && elements_[count - 2].high > length) return piece;
    --count;
  }
  MatchBounds bounds;
  if (!matchBounds(text, elements_, *characters_, *nfd_, bounds)) return piece;
  for (std::size_t i = 0; i < count; ++i) {
    const auto offset = static_cast<std::uint32_t>(piece.codes.size());
    const auto id = codes_.append(elements_[i].value, piece.codes);
    if (!id) return piece;
    // No match ends before the first element: it starts the text or a plain
    // character, where the piece before says what holds.
    const bool mayEnd = i == 0 || bounds.end[i];
    codes_.setRuleIfNew(*id, static_cast<std::uint8_t>((bounds.start[i] ? ElementCodes::kMayStart : 0) |
                                                       (mayEnd ? ElementCodes::kMayEndBefore : 0)));
    const std::uint8_t rule = codes_.rule(*id);
    if (bounds.start[i] != ((rule & ElementCodes::kMayStart) != 0)) piece.exceptions.push_back(offset << 1);
    if (i > 0 && mayEnd != ((rule & ElementCodes::kMayEndBefore) != 0)) piece.exceptions.push_back(offset << 1 | 1);
  }
  // A match ending with the piece: before the plain character after it (which lets
  // matches end before it as a rule), or at the text's end (as does every end).
  if (count > 0 && !bounds.end[count]) {
    piece.exceptions.push_back(static_cast<std::uint32_t>(piece.codes.size()) << 1 | 1);
  }
  piece.exact = true;
  return piece;
}

}  // namespace stowpad::text
