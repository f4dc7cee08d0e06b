// QueryTextMatchers: answers "does this text contain the query" for the capture
// queries. The texts of the library searched are kept in a search form, built on
// the first query over them, which answers a new query with one scan; the few
// texts it leaves open go to a collation searcher, kept per query text. A
// long-running server keeps the form as long as its library (bound to it, which
// never changes while bound), each query's answers by record position, and the
// searchers' answers for texts already seen (they depend only on the query, the
// locale and the text). Memory is bounded.
// Used from the one thread that runs the queries.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stowpad/store/library.hpp"
#include "stowpad/text/text_search_form.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace stowpad {

class QueryTextMatchers;

class QueryTextMatcher {
 public:
  bool contains(const std::string& text);
  // Whether each of the `count` texts of `owner` (the bound library, or an object
  // that outlives this one) contains the query, from their search form (ask: call
  // contains). A server keeps the form; the command line reads the texts once.
  const std::vector<text::TextSearchForm::Answer>& answersFor(const void* owner, std::size_t count,
                                                               const text::TextSearchForm::TextAt& textAt);

 private:
  friend class QueryTextMatchers;
  QueryTextMatcher(const std::string& query, std::shared_ptr<text::LocaleCollation> collation,
                   QueryTextMatchers& owner)
      : search_(query, std::move(collation)), owner_(owner), query_(query) {}

  text::LocaleTextSearch search_;
  QueryTextMatchers& owner_;
  std::string_view query_;  // the key of this matcher in its owner's map
  std::unordered_map<std::string, bool> answers_;
  const text::TextSearchForm* answeredIn_ = nullptr;
  std::vector<text::TextSearchForm::Answer> formAnswers_;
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
  // The search form of the texts of `owner`, built on the first call for it.
  const text::TextSearchForm& formFor(const void* owner, std::size_t count, const text::TextSearchForm::TextAt& textAt);

  bool remember_;
  std::string locale_;
  // Shared by the searchers of the current locale: a plain ASCII query costs 10-20 ms
  // more when each works out its locale's facts on its own.
  std::shared_ptr<text::LocaleCollation> collation_;
  std::unordered_map<std::string, std::unique_ptr<QueryTextMatcher>> byQuery_;
  std::size_t rememberedBytes_ = 0;
  std::shared_ptr<const Library> library_;
  const void* formOwner_ = nullptr;
  std::unique_ptr<text::TextSearchForm> form_;
};

}  // namespace stowpad
