#include "agent/query_text_matcher.hpp"

namespace stowpad {

namespace {

// At most this many queries keep a searcher (past that, all are dropped and built
// again as needed), and this many bytes of texts are remembered in all (past that,
// new answers are simply not kept).
constexpr std::size_t kMaxQueries = 32;
constexpr std::size_t kMaxRememberedBytes = 32u << 20;

struct Matchers {
  std::string locale;
  std::unordered_map<std::string, std::unique_ptr<QueryTextMatcher>> byQuery;
  std::size_t rememberedBytes = 0;
  bool remember = false;
};

Matchers& matchers() {
  static Matchers instance;
  return instance;
}

}  // namespace

void QueryTextMatcher::rememberAnswers() { matchers().remember = true; }

QueryTextMatcher& QueryTextMatcher::forQuery(const std::string& query) {
  Matchers& all = matchers();
  std::string locale = text::currentLocaleId();
  if (locale != all.locale || (all.byQuery.size() >= kMaxQueries && all.byQuery.count(query) == 0)) {
    all.byQuery.clear();
    all.rememberedBytes = 0;
    all.locale = std::move(locale);
  }
  auto& slot = all.byQuery[query];
  if (!slot) slot.reset(new QueryTextMatcher(query, all.locale));
  return *slot;
}

bool QueryTextMatcher::contains(const std::string& text) {
  Matchers& all = matchers();
  if (!all.remember) return search_.contains(text);
  if (const auto found = answers_.find(text); found != answers_.end()) return found->second;
  const bool answer = search_.contains(text);
  const std::size_t cost = text.size() + sizeof(std::string) + 16;
  if (all.rememberedBytes + cost <= kMaxRememberedBytes) {
    answers_.emplace(text, answer);
    all.rememberedBytes += cost;
  }
  return answer;
}

}  // namespace stowpad
