// AsciiQueryShortcut: answers locale-aware containment of a plain ASCII query by
// folding ASCII letter case, for every text where that gives exactly what the
// collation-based search would. It applies when the collator treats ASCII like the
// root collation, and to texts whose other characters are all "barriers":
// characters that can neither take part in a match of an ASCII query (none of their
// collation weights is that of an ASCII character, they are not ignorable) nor glue
// to a neighbour (combining marks, joiners, controls, contractions with ASCII).
// One per query; not synchronised. What it needs to know of the collator whatever
// the query (AsciiCollationFacts) may be shared by all the queries of one locale.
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

// The facts of a collator the shortcut rests on: whether it orders ASCII as the root
// collation does, the primary weights of ASCII characters, and the characters that
// contractions (or prefix rules) join to ASCII. Working them out takes 10-20 ms:
// ICU lists every contraction of the collation (1,114 under root) into a set whose
// insertions are linear. Immutable once made; safe to share between threads.
struct AsciiCollationFacts {
  explicit AsciiCollationFacts(const icu::RuleBasedCollator& collator);

  bool rootLike = false;
  std::unordered_set<std::int32_t> asciiPrimaries;  // only when rootLike
  icu::UnicodeSet boundToAscii;                     // frozen; only when rootLike
};

class AsciiQueryShortcut {
 public:
  // Whether the shortcut can apply to this query under some collator: a non-empty
  // query of plain ASCII without line breaks.
  static bool mayApply(std::string_view query);
  // Nothing when the shortcut can never apply to this query under `collator`, whose
  // facts `facts` are. Both must outlive the shortcut.
  static std::unique_ptr<AsciiQueryShortcut> make(std::string_view query, const icu::RuleBasedCollator& collator,
                                                  const AsciiCollationFacts& facts);

  // Whether `text` (UTF-8) contains the query, or nothing when the text holds a
  // character that needs the full search.
  std::optional<bool> contains(std::string_view text);

 private:
  AsciiQueryShortcut(std::string foldedQuery, const icu::RuleBasedCollator& collator,
                     const AsciiCollationFacts& facts);
  bool isBarrier(int32_t codePoint);
  bool classify(int32_t codePoint) const;

  std::string foldedQuery_;
  const icu::RuleBasedCollator& collator_;
  const AsciiCollationFacts& facts_;
  std::unordered_map<std::int32_t, bool> barriers_;
};

}  // namespace stowpad::text
