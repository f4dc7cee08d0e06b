// QueryTextMatcher: answers "does this text contain the query" for the capture
// queries. Building a collation searcher costs more than a query over a small
// library, so searchers are kept per query text; in a long-running server (the MCP
// loop turns on remembering) the answers for texts already seen are kept too, as
// they depend only on the query, the locale and the text. Memory is bounded.
// Used from the one thread that runs the queries.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "stowpad/text/unicode_text.hpp"

namespace stowpad {

class QueryTextMatcher {
 public:
  // The matcher for `query` under the current locale.
  static QueryTextMatcher& forQuery(const std::string& query);
  // Keep answers across calls from now on (for servers).
  static void rememberAnswers();

  bool contains(const std::string& text);

 private:
  explicit QueryTextMatcher(const std::string& query, const std::string& locale) : search_(query, locale) {}

  text::LocaleTextSearch search_;
  std::unordered_map<std::string, bool> answers_;
  std::size_t answerBytes_ = 0;
};

}  // namespace stowpad
