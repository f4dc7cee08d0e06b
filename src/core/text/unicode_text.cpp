#include "stowpad/text/unicode_text.hpp"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "core/text/ascii_query_shortcut.hpp"
#include "core/text/query_fit.hpp"
#include "core/text/search_collator.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad::text {

namespace {

// Tab to carriage return and U+0085 are control characters by category, so the separator mask
// alone would miss them. The mask brings in spaces such as U+00A0, but not U+200B, which is a
// format character.
bool isTrimmed(UChar32 c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x85 || (U_GET_GC_MASK(c) & U_GC_Z_MASK) != 0;
}

// Decodes one code point at `i` (invalid bytes decode to a negative value and advance one).
UChar32 next(std::string_view text, std::size_t& i) {
  UChar32 c;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  auto length = static_cast<int32_t>(text.size());
  auto at = static_cast<int32_t>(i);
  U8_NEXT(s, at, length, c);
  i = static_cast<std::size_t>(at);
  return c;
}

// Boundaries of grapheme clusters as UTF-8 byte offsets, visited until `visit` says stop.
template <typename Visit>
void forEachCharacterEnd(std::string_view text, Visit visit) {
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) {
    utext_close(ut);
    throw Error::application(ApplicationErrorCode::facilityUnavailable, "Text segmentation is unavailable.");
  }
  it->setText(ut, status);
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
    if (!visit(static_cast<std::size_t>(end))) break;
  }
  utext_close(ut);
}

}  // namespace

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t i = start;
    const UChar32 c = next(text, i);
    if (c < 0 || !isTrimmed(c)) break;
    start = i;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Step back to the start of the last code point.
    std::size_t begin = end - 1;
    while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    // Decoding forward again must land exactly on `end`. In "a" C2 A0 it does, and U+00A0 goes; in
    // "a", space, 80 the step back reaches the space, whose decoding ends before the stray byte,
    // so both stay.
    std::size_t i = begin;
    const UChar32 c = next(text, i);
    if (c < 0 || i != end || !isTrimmed(c)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

bool containsWhitespace(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const UChar32 c = next(text, i);
    if (c >= 0 && u_isUWhiteSpace(c)) return true;
  }
  return false;
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  forEachCharacterEnd(text, [&](std::size_t) {
    ++count;
    return true;
  });
  return count;
}

std::string characterPrefix(std::string_view text, std::size_t count) {
  // The visitor takes a cluster before it tests the count, so zero would otherwise yield one
  // cluster.
  if (count == 0) return {};
  std::size_t cut = 0;
  std::size_t seen = 0;
  forEachCharacterEnd(text, [&](std::size_t end) {
    cut = end;
    return ++seen < count;
  });
  return std::string(text.substr(0, cut));
}

std::string prefixFittingBytes(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t cut = 0;
  forEachCharacterEnd(text, [&](std::size_t end) {
    // Ends only grow, so the first one past the limit settles the cut. With ends 1, 2, 4 and a
    // limit of 3 the cut is 2; a first cluster over the limit leaves nothing.
    if (end > maxBytes) return false;
    cut = end;
    return true;
  });
  return std::string(text.substr(0, cut));
}

std::string currentLocaleId() {
  const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
  std::string value;
  for (const char* name : names) {
    const char* v = std::getenv(name);
    if (v != nullptr && v[0] != '\0') {
      value = v;
      break;
    }
  }
  // "tr_TR.UTF-8@euro" -> "tr_TR"
  value = value.substr(0, value.find_first_of(".@"));
  // Tested after the cut, so that "C.UTF-8" gives "root" as well.
  if (value.empty() || value == "C" || value == "POSIX") return "root";
  return value;
}

struct LocaleCollation::Impl {
  std::string localeId;
  std::once_flag asciiOnce;
  std::unique_ptr<const AsciiCollationFacts> ascii;

  // Worked out from the collator of the first search that asks: every search under
  // this locale sets its collator up the same way.
  const AsciiCollationFacts& asciiFacts(const icu::RuleBasedCollator& collator) {
    // Concurrent first callers wait here for one result. If the constructor throws, the flag stays
    // unset and the next caller tries again.
    std::call_once(asciiOnce, [&] { ascii = std::make_unique<const AsciiCollationFacts>(collator); });
    return *ascii;
  }
};

LocaleCollation::LocaleCollation(std::string localeId) : impl_(std::make_unique<Impl>()) {
  impl_->localeId = std::move(localeId);
}

LocaleCollation::~LocaleCollation() = default;

const std::string& LocaleCollation::localeId() const noexcept { return impl_->localeId; }

struct LocaleTextSearch::Impl {
  bool emptyQuery = false;
  std::string query;  // until the searcher is built
  // Declared ahead of the searcher and the shortcut, which refer to it, so that it is destroyed
  // after them; the facts likewise come before the shortcut.
  std::unique_ptr<icu::RuleBasedCollator> collator;
  std::unique_ptr<icu::StringSearch> search;     // built when a text first needs it
  std::shared_ptr<LocaleCollation> collation;    // when given: shares the facts below
  std::unique_ptr<AsciiCollationFacts> ownFacts;  // otherwise: this search's own
  std::unique_ptr<AsciiQueryShortcut> shortcut;  // for plain ASCII queries
  bool shortcutTried = false;                    // true from the start in collationOnly mode
  std::optional<QueryFit> fit;                   // not in collationOnly mode
  icu::UnicodeString haystack;

  // Made, like the searcher, only once a text may hold the query.
  AsciiQueryShortcut* asciiShortcut() {
    if (!shortcutTried) {
      // Set before the attempt, so a query the shortcut refuses is not tried again for each text.
      // `query` is still whole here because contains() asks for the shortcut before searcher(),
      // which empties it.
      shortcutTried = true;
      if (!AsciiQueryShortcut::mayApply(query)) return nullptr;
      if (!collation) ownFacts = std::make_unique<AsciiCollationFacts>(*collator);
      const AsciiCollationFacts& facts = collation ? collation->impl_->asciiFacts(*collator) : *ownFacts;
      shortcut = AsciiQueryShortcut::make(query, *collator, facts);
    }
    return shortcut.get();
  }

  // A searcher costs about 22 bytes per query byte to build: only a text that the
  // query may fit in asks for one.
  icu::StringSearch& searcher() {
    if (search) return *search;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern =
        icu::UnicodeString::fromUTF8(icu::StringPiece(query.data(), static_cast<int32_t>(query.size())));
    // A placeholder text: StringSearch needs a non-empty one to be created.
    search = std::make_unique<icu::StringSearch>(pattern, icu::UnicodeString(u" "), collator.get(), nullptr, status);
    if (U_FAILURE(status)) {
      search.reset();
      throw Error::application(ApplicationErrorCode::facilityUnavailable, "Text comparison is unavailable.");
    }
    std::string().swap(query);
    return *search;
  }
};

LocaleTextSearch::LocaleTextSearch(std::string_view query, const std::string& localeId, Mode mode)
    : impl_(std::make_unique<Impl>()) {
  impl_->emptyQuery = query.empty();
  if (impl_->emptyQuery) return;
  impl_->collator = makeSearchCollator(localeId);
  if (query.size() > static_cast<std::size_t>(INT32_MAX)) throw Error::application(ApplicationErrorCode::textTooLong, "The text to find is too long.");
  impl_->query.assign(query);
  if (mode == Mode::fast) impl_->fit.emplace(query, *impl_->collator);
  else impl_->shortcutTried = true;
}

LocaleTextSearch::LocaleTextSearch(std::string_view query, std::shared_ptr<LocaleCollation> collation, Mode mode)
    : LocaleTextSearch(query, collation->localeId(), mode) {
  // In time, although the delegated constructor has finished: the facts are not asked for until
  // contains() runs.
  impl_->collation = std::move(collation);
}

LocaleTextSearch::~LocaleTextSearch() = default;

bool LocaleTextSearch::contains(std::string_view text) {
  // Comes first because an empty query leaves the constructor before a collator exists.
  if (impl_->emptyQuery) return true;
  if (impl_->fit && !impl_->fit->mayFit(text.size())) return false;
  if (AsciiQueryShortcut* shortcut = impl_->asciiShortcut()) {
    if (const auto answer = shortcut->contains(text)) return *answer;
  }
  if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  icu::StringSearch& search = impl_->searcher();
  UErrorCode status = U_ZERO_ERROR;
  impl_->haystack = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  search.setText(impl_->haystack, status);
  if (U_FAILURE(status)) return false;
  search.reset();
  const int32_t found = search.first(status);
  return U_SUCCESS(status) && found != USEARCH_DONE;
}

}  // namespace stowpad::text
