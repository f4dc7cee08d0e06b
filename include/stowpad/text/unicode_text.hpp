// Unicode helpers of the store and the queries, on ICU: trimming, white-space
// tests, grapheme clusters ("characters"), and locale-aware case-insensitive
// containment. Free functions are thread-safe; a LocaleTextSearch is used by one
// thread at a time; a LocaleCollation may be shared by searches on any threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace stowpad::text {

// Strips white space and line breaks (Unicode Z, U+0009..U+000D, U+0085) from both ends.
std::string_view trimWhitespaceAndNewlines(std::string_view text);
// Whether any character has the Unicode White_Space property.
bool containsWhitespace(std::string_view text);
// Number of extended grapheme clusters.
std::size_t characterCount(std::string_view text);
// The first `count` extended grapheme clusters.
std::string characterPrefix(std::string_view text, std::size_t count);
// The longest prefix of whole grapheme clusters that fits in `maxBytes` bytes of UTF-8.
std::string prefixFittingBytes(std::string_view text, std::size_t maxBytes);

// The locale text comparisons follow: LC_ALL, else LC_COLLATE, else LANG, as an ICU
// locale id; the C and POSIX locales (and no setting) mean the root locale.
std::string currentLocaleId();

// What the searches under one locale share: the facts of its collation that do not
// depend on the query, worked out when a search first needs them (10-20 ms for any
// plain ASCII query, which each such query otherwise pays on its own) and kept for
// the object's lifetime. Safe to share between threads.
class LocaleCollation {
 public:
  explicit LocaleCollation(std::string localeId);
  ~LocaleCollation();
  LocaleCollation(const LocaleCollation&) = delete;
  LocaleCollation& operator=(const LocaleCollation&) = delete;

  const std::string& localeId() const noexcept;

 private:
  friend class LocaleTextSearch;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Case-insensitive containment under a locale: letter case is ignored, accents and
// other marks count, canonically equivalent forms match.
class LocaleTextSearch {
 public:
  // `fast` answers without the collation searcher where that provably gives the same
  // answer: plain ASCII texts for a plain ASCII query, and texts too short for the
  // query (a searcher is then built only when some text needs one, so the cost of a
  // long query depends on the texts searched). `collationOnly` always uses the
  // searcher (for checking the shortcuts against it).
  enum class Mode { fast, collationOnly };

  explicit LocaleTextSearch(std::string_view query, const std::string& localeId = currentLocaleId(),
                            Mode mode = Mode::fast);
  // The same under the locale of `collation` (not null), sharing with its other
  // searches what does not depend on the query; the answers are the same.
  LocaleTextSearch(std::string_view query, std::shared_ptr<LocaleCollation> collation, Mode mode = Mode::fast);
  ~LocaleTextSearch();
  LocaleTextSearch(const LocaleTextSearch&) = delete;
  LocaleTextSearch& operator=(const LocaleTextSearch&) = delete;

  // True when `text` contains the query; an empty query is contained in every text.
  bool contains(std::string_view text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace stowpad::text
