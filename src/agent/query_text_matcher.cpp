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
  if (locale != locale_ || (byQuery_.size() >= kMaxQueries && byQuery_.count(query) == 0)) {
    byQuery_.clear();
    rememberedBytes_ = 0;
    locale_ = std::move(locale);
  }
  if (!collation_ || collation_->localeId() != locale_) collation_ = std::make_shared<text::LocaleCollation>(locale_);
  // The matcher keeps its query as the map's key, which stays where it is: a long
  // query is held once.
  auto& [key, slot] = *byQuery_.try_emplace(query).first;
  if (!slot) slot.reset(new QueryTextMatcher(key, collation_, *this));
  return *slot;
}

void QueryTextMatchers::bindLibrary(std::shared_ptr<const Library> library) {
  if (library == library_) return;
  // A new library may live where the old one did: nothing is kept by its address.
  for (auto& [query, matcher] : byQuery_) matcher->answeredIn_ = nullptr;
  form_.reset();
  formOwner_ = nullptr;
  library_ = std::move(library);
}

const text::TextSearchForm& QueryTextMatchers::formFor(const void* owner, std::size_t count,
                                                       const text::TextSearchForm::TextAt& textAt) {
  if (!form_ || formOwner_ != owner || form_->localeId() != locale_ || form_->size() != count) {
    for (auto& [query, matcher] : byQuery_) matcher->answeredIn_ = nullptr;
    form_.reset();
    form_ = std::make_unique<text::TextSearchForm>(locale_, count, textAt);
    formOwner_ = owner;
  }
  return *form_;
}

const std::vector<text::TextSearchForm::Answer>& QueryTextMatcher::answersFor(
    const void* owner, std::size_t count, const text::TextSearchForm::TextAt& textAt) {
  if (!owner_.remember_) {
    text::TextSearchForm::findOnce(owner_.locale_, query_, count, textAt, formAnswers_);
    return formAnswers_;
  }
  const text::TextSearchForm& form = owner_.formFor(owner, count, textAt);
  if (answeredIn_ != &form) {
    form.find(query_, formAnswers_);
    answeredIn_ = &form;
  }
  return formAnswers_;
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
