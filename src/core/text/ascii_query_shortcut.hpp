// AsciiQueryShortcut: answers locale-aware containment of a plain ASCII query by
// folding ASCII letter case, for every text where that gives exactly what the
// collation-based search would. It applies when the collator treats ASCII like the
// root collation, and to texts whose other characters are all "barriers":
// characters that can neither take part in a match of an ASCII query (none of their
// collation weights is that of an ASCII character, they are not ignorable) nor glue
// to a neighbour (combining marks, joiners, controls, contractions with ASCII).
// One per query; not synchronised.
#pragma once

#include <unicode/tblcoll.h>
#include <unicode/uniset.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace stowpad::text {

class AsciiQueryShortcut {
 public:
  // Nothing when the shortcut can never apply to this query under this collator.
  static std::unique_ptr<AsciiQueryShortcut> make(std::string_view query, const icu::RuleBasedCollator& collator);

  // Whether `text` (UTF-8) contains the query, or nothing when the text holds a
  // character that needs the full search.
  std::optional<bool> contains(std::string_view text);

 private:
  AsciiQueryShortcut(std::string foldedQuery, const icu::RuleBasedCollator& collator);
  bool isBarrier(int32_t codePoint);
  bool classify(int32_t codePoint) const;

  std::string foldedQuery_;
  const icu::RuleBasedCollator& collator_;
  std::unordered_set<std::int32_t> asciiPrimaries_;
  icu::UnicodeSet boundToAscii_;  // characters of contractions that also hold ASCII
  std::unordered_map<std::int32_t, bool> barriers_;
};

}  // namespace stowpad::text
