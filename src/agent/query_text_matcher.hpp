// QueryTextMatchers: answers "does this text contain the query" for the capture
// queries. Building a collation searcher costs more than a query over a small
// library, so a searcher is kept per query text; a long-running server also keeps
// the answers for texts already seen, as they depend only on the query, the locale
// and the text, and, for a library bound to it that never changes while bound (the
// server's kept library), the answer for each record position. Memory is bounded.
// Used from the one thread that runs the queries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stowpad/store/library.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace stowpad {

class QueryTextMatchers;

class QueryTextMatcher {
 public:
  bool contains(const std::string& text);
  // The answer for the record at `position` of `library`, when it is the bound
  // library and the answer is known.
  std::optional<bool> knownAt(const Library& library, std::size_t position) const;
  // Keeps the answer for the record at `position` of `library` when it is bound.
  void rememberAt(const Library& library, std::size_t position, bool answer);

 private:
  friend class QueryTextMatchers;
  QueryTextMatcher(const std::string& query, std::shared_ptr<text::LocaleCollation> collation,
                   QueryTextMatchers& owner)
      : search_(query, std::move(collation)), owner_(owner) {}

  text::LocaleTextSearch search_;
  QueryTextMatchers& owner_;
  std::unordered_map<std::string, bool> answers_;
  std::vector<std::uint8_t> byPosition_;  // for the bound library: 0 unknown, 1 no, 2 yes
};

class QueryTextMatchers {
 public:
  enum class Answers { forget, remember };
  // With `collation`, the searchers under its locale share it (and so what their
  // locale's collation gives every query); otherwise one is made per locale.
  explicit QueryTextMatchers(Answers answers = Answers::forget, std::shared_ptr<text::LocaleCollation> collation = {})
      : remember_(answers == Answers::remember), collation_(std::move(collation)) {}

  // The matcher for `query` under the current locale; valid until the next call.
  QueryTextMatcher& forQuery(const std::string& query);
  // Keeps answers by record position for `library`, which must not change while
  // it is bound (answers for another library are dropped).
  void bindLibrary(std::shared_ptr<const Library> library);

 private:
  friend class QueryTextMatcher;
  bool remember_;
  std::string locale_;
  // Shared by the searchers of the current locale: a plain ASCII query costs 10-20 ms
  // more when each works out its locale's facts on its own.
  std::shared_ptr<text::LocaleCollation> collation_;
  std::unordered_map<std::string, std::unique_ptr<QueryTextMatcher>> byQuery_;
  std::size_t rememberedBytes_ = 0;
  std::shared_ptr<const Library> library_;
};

}  // namespace stowpad
