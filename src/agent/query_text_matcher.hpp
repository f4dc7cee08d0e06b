// QueryTextMatchers: answers "does this text contain the query" for the capture
// queries. Building a collation searcher costs more than a query over a small
// library, so a searcher is kept per query text; a long-running server also keeps
// the answers for texts already seen, as they depend only on the query, the locale
// and the text. Memory is bounded. Used from the one thread that runs the queries.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "stowpad/text/unicode_text.hpp"

namespace stowpad {

class QueryTextMatchers;

class QueryTextMatcher {
 public:
  bool contains(const std::string& text);

 private:
  friend class QueryTextMatchers;
  QueryTextMatcher(const std::string& query, const std::string& locale, QueryTextMatchers& owner)
      : search_(query, locale), owner_(owner) {}

  text::LocaleTextSearch search_;
  QueryTextMatchers& owner_;
  std::unordered_map<std::string, bool> answers_;
};

class QueryTextMatchers {
 public:
  enum class Answers { forget, remember };
  explicit QueryTextMatchers(Answers answers = Answers::forget) : remember_(answers == Answers::remember) {}

  // The matcher for `query` under the current locale; valid until the next call.
  QueryTextMatcher& forQuery(const std::string& query);

 private:
  friend class QueryTextMatcher;
  bool remember_;
  std::string locale_;
  std::unordered_map<std::string, std::unique_ptr<QueryTextMatcher>> byQuery_;
  std::size_t rememberedBytes_ = 0;
};

}  // namespace stowpad
