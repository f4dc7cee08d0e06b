#include "core/text/ascii_query_shortcut.hpp"

#include <unicode/coleitr.h>
#include <unicode/ucol.h>
#include <unicode/uchar.h>
#include <unicode/usetiter.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace stowpad::text {

namespace {

// ASCII that collates as itself: printable characters and the white-space controls.
constexpr bool isPlainAsciiByte(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0x09 && c <= 0x0D); }
constexpr auto kPlainAscii = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = isPlainAsciiByte(static_cast<unsigned char>(c));
  return table;
}();
bool isPlainAscii(unsigned char c) { return kPlainAscii[c]; }

constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Where `text` holds `folded` (lower-case ASCII) ignoring ASCII letter case. The
// candidates are found with memchr for each case of the first character, each
// looked up again only once passed, so the scan stays linear and runs at memchr's pace.
bool containsFoldedAscii(std::string_view text, std::string_view folded) {
  if (folded.size() > text.size()) return false;
  const char* const begin = text.data();
  const char* const last = begin + (text.size() - folded.size()) + 1;  // candidates start before this
  const char lower = folded.front();
  const char upper = upperAscii(lower);
  const auto next = [&](const char* from, char c) {
    const void* found = from < last ? std::memchr(from, c, static_cast<std::size_t>(last - from)) : nullptr;
    return found != nullptr ? static_cast<const char*>(found) : last;
  };
  const char* atLower = next(begin, lower);
  const char* atUpper = upper == lower ? last : next(begin, upper);
  for (;;) {
    const char* candidate = std::min(atLower, atUpper);
    if (candidate == last) return false;
    std::size_t i = 1;
    while (i < folded.size() && lowerAscii(candidate[i]) == folded[i]) ++i;
    if (i == folded.size()) return true;
    if (candidate == atLower) atLower = next(candidate + 1, lower);
    else atUpper = next(candidate + 1, upper);
  }
}

// Whether the collator orders ASCII as the root collation does at secondary strength
// (then ASCII letters differ from each other in their primary weights and from
// their other case only at the tertiary level).
bool rootLikeForAscii(const icu::RuleBasedCollator& collator) {
  UErrorCode status = U_ZERO_ERROR;
  if (collator.getAttribute(UCOL_ALTERNATE_HANDLING, status) != UCOL_NON_IGNORABLE ||
      collator.getAttribute(UCOL_CASE_LEVEL, status) != UCOL_OFF ||
      collator.getAttribute(UCOL_NUMERIC_COLLATION, status) != UCOL_OFF || U_FAILURE(status)) {
    return false;
  }
  std::unique_ptr<icu::UnicodeSet> tailored(collator.getTailoredSet(status));
  if (U_FAILURE(status) || !tailored) return false;
  icu::UnicodeSetIterator it(*tailored);
  while (it.next()) {
    if (it.isString()) {
      const icu::UnicodeString& s = it.getString();
      for (int32_t i = 0; i < s.length(); ++i) {
        if (s.charAt(i) < 0x80) return false;
      }
    } else if (it.getCodepoint() < 0x80) {
      return false;
    }
  }
  return true;
}

// Calls `visit` with the primary weight of every collation element of `text`.
template <typename Visit>
bool forEachPrimary(const icu::RuleBasedCollator& collator, const icu::UnicodeString& text, Visit visit) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::CollationElementIterator> it(collator.createCollationElementIterator(text));
  if (!it) return false;
  for (int32_t order = it->next(status); U_SUCCESS(status) && order != icu::CollationElementIterator::NULLORDER;
       order = it->next(status)) {
    visit(icu::CollationElementIterator::primaryOrder(order));
  }
  return U_SUCCESS(status);
}

}  // namespace

AsciiCollationFacts::AsciiCollationFacts(const icu::RuleBasedCollator& collator) : rootLike(rootLikeForAscii(collator)) {
  if (!rootLike) return;
  for (int c = 0; c < 0x80; ++c) {
    if (!isPlainAscii(static_cast<unsigned char>(c))) continue;
    forEachPrimary(collator, icu::UnicodeString(static_cast<UChar32>(c)),
                   [&](int32_t primary) { asciiPrimaries.insert(primary); });
  }
  // Contractions and prefix rules that join ASCII to other characters: those
  // characters are never barriers.
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet contractions;
  ucol_getContractionsAndExpansions(collator.toUCollator(), contractions.toUSet(), nullptr, true, &status);
  icu::UnicodeSetIterator it(contractions);
  while (it.next()) {
    if (!it.isString()) continue;
    const icu::UnicodeString& s = it.getString();
    bool hasAscii = false;
    for (int32_t i = 0; i < s.length(); ++i) hasAscii = hasAscii || s.charAt(i) < 0x80;
    if (hasAscii) boundToAscii.addAll(s);
  }
  boundToAscii.freeze();  // a frozen set is safe to read from several threads
}

bool AsciiQueryShortcut::mayApply(std::string_view query) {
  // A query with a line break could end inside a CR LF pair, which is one character.
  return !query.empty() && std::all_of(query.begin(), query.end(), [](char c) {
    return isPlainAscii(static_cast<unsigned char>(c)) && c != '\r' && c != '\n';
  });
}

std::unique_ptr<AsciiQueryShortcut> AsciiQueryShortcut::make(std::string_view query,
                                                             const icu::RuleBasedCollator& collator,
                                                             const AsciiCollationFacts& facts) {
  if (!mayApply(query) || !facts.rootLike) return nullptr;
  std::string folded(query.size(), '\0');
  std::transform(query.begin(), query.end(), folded.begin(), lowerAscii);
  return std::unique_ptr<AsciiQueryShortcut>(new AsciiQueryShortcut(std::move(folded), collator, facts));
}

AsciiQueryShortcut::AsciiQueryShortcut(std::string foldedQuery, const icu::RuleBasedCollator& collator,
                                       const AsciiCollationFacts& facts)
    : foldedQuery_(std::move(foldedQuery)), collator_(collator), facts_(facts) {}

bool AsciiQueryShortcut::classify(int32_t c) const {
  if (facts_.boundToAscii.contains(c)) return false;
  switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_EXTEND:
    case U_GCB_SPACING_MARK:
    case U_GCB_ZWJ:
    case U_GCB_PREPEND:
    case U_GCB_CONTROL:
    case U_GCB_CR:
    case U_GCB_LF:
      return false;
    default:
      break;
  }
  bool barrier = true;
  bool any = false;
  const bool read = forEachPrimary(collator_, icu::UnicodeString(static_cast<UChar32>(c)), [&](int32_t primary) {
    any = true;
    if (primary == 0 || facts_.asciiPrimaries.count(primary) != 0) barrier = false;
  });
  return read && any && barrier;
}

bool AsciiQueryShortcut::isBarrier(int32_t c) {
  const auto found = barriers_.find(c);
  if (found != barriers_.end()) return found->second;
  const bool barrier = classify(c);
  barriers_.emplace(c, barrier);
  return barrier;
}

std::optional<bool> AsciiQueryShortcut::contains(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    if (s[i] < 0x80) {
      // Runs of plain ASCII are the common case: step through them without decoding.
      while (i < length && kPlainAscii[s[i]]) ++i;
      if (i < length && s[i] < 0x80) return std::nullopt;
      continue;
    }
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0 || !isBarrier(c)) return std::nullopt;
  }
  // Bytes of multi-byte characters never equal a query byte, so a byte-wise search
  // finds exactly the ASCII runs that match.
  return containsFoldedAscii(text, foldedQuery_);
}

}  // namespace stowpad::text
