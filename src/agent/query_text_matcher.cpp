/*
 * Answers whether a text contains a query, reusing searchers and earlier answers. Answers are kept
 * in two ways: by record position, valid only for the bound library, and by whole text, which
 * survives a change of library. The matchers charge their remembered texts to one byte count in
 * their owner.
 */
#include "query_text_matcher.hpp"

namespace stowpad {

namespace {

// At most this many queries keep a searcher (past that, all are dropped and built
// again as needed), and this many bytes of texts are remembered in all (past that,
// new answers are simply not kept).
constexpr std::size_t kMaxQueries = 32;
constexpr std::size_t kMaxRememberedBytes = 32u << 20;

}  // namespace

QueryTextMatcher& QueryTextMatchers::forQuery(const std::string& query) {
  std::string locale = text::currentLocaleId();
  // A query already held does not trigger the drop by count: with 32 held, repeating one reuses
  // its matcher, while a new one empties the map first.
  if (locale != locale_ || (byQuery_.size() >= kMaxQueries && byQuery_.count(query) == 0)) {
    byQuery_.clear();
    // The remembered texts went with their matchers, so the count starts over.
    rememberedBytes_ = 0;
    locale_ = std::move(locale);
  }
  if (!collation_ || collation_->localeId() != locale_) collation_ = std::make_shared<text::LocaleCollation>(locale_);
  auto& slot = byQuery_[query];
  if (!slot) slot.reset(new QueryTextMatcher(query, collation_, *this));
  return *slot;
}

void QueryTextMatchers::bindLibrary(std::shared_ptr<const Library> library) {
  if (library == library_) return;
  for (auto& [query, matcher] : byQuery_) matcher->byPosition_.clear();
  library_ = std::move(library);
}

std::optional<bool> QueryTextMatcher::knownAt(const Library& library, std::size_t position) const {
  if (owner_.library_.get() != &library || position >= byPosition_.size() || byPosition_[position] == 0) {
    return std::nullopt;
  }
  return byPosition_[position] == 2;
}

void QueryTextMatcher::rememberAt(const Library& library, std::size_t position, bool answer) {
  if (owner_.library_.get() != &library) return;
  // Sized on first use after a binding, since bindLibrary leaves it empty; the zeros mean unknown.
  if (byPosition_.size() != library.items().size()) byPosition_.assign(library.items().size(), 0);
  if (position < byPosition_.size()) byPosition_[position] = answer ? 2 : 1;
}

bool QueryTextMatcher::contains(const std::string& text) {
  if (!owner_.remember_) return search_.contains(text);
  if (const auto found = answers_.find(text); found != answers_.end()) return found->second;
  const bool answer = search_.contains(text);
  const std::size_t cost = text.size() + sizeof(std::string) + 16;
  if (owner_.rememberedBytes_ + cost <= kMaxRememberedBytes) {
    answers_.emplace(text, answer);
    owner_.rememberedBytes_ += cost;
  }
  return answer;
}

}  // namespace stowpad
