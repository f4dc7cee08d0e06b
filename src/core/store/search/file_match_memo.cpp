/*
 * Shares searchers and match answers between searches through one list of queries, guarded by one
 * mutex. takeSearch and find only look a query up, while giveBack and remember create it when
 * absent. Even a lookup moves the query it finds to the front, so it changes the list.
 */
#include "core/store/search/file_match_memo.hpp"

#include <algorithm>

namespace stowpad {

// Call with mutex_ held, and drop the pointer before unlocking: a later call may evict the query
// it points to.
FileMatchMemo::Query* FileMatchMemo::query(std::string_view locale, std::string_view text, bool create) {
  std::string key;
  key.reserve(locale.size() + 1 + text.size());
  // The NUL keeps "en" with "ab" apart from "ena" with "b".
  key.append(locale).push_back('\0');
  key.append(text);
  const auto found = std::find_if(queries_.begin(), queries_.end(), [&](const Query& q) { return q.key == key; });
  if (found != queries_.end()) {
    queries_.splice(queries_.begin(), queries_, found);
    return &queries_.front();
  }
  if (!create) return nullptr;
  // A ninth query evicts the one used longest ago, with its answers and idle searchers.
  if (queries_.size() >= kMaxQueries) queries_.pop_back();
  queries_.push_front(Query{std::move(key), {}, {}});
  return &queries_.front();
}

std::unique_ptr<text::LocaleTextSearch> FileMatchMemo::takeSearch(const std::string& locale, std::string_view text) {
  {
    std::lock_guard lock(mutex_);
    Query* q = query(locale, text, false);
    if (q != nullptr && !q->idle.empty()) {
      std::unique_ptr<text::LocaleTextSearch> search = std::move(q->idle.back());
      q->idle.pop_back();
      return search;
    }
  }
  // Built outside the lock: other searches need not wait for it.
  return std::make_unique<text::LocaleTextSearch>(text, locale);
}

void FileMatchMemo::giveBack(const std::string& locale, std::string_view text,
                             std::unique_ptr<text::LocaleTextSearch> search) {
  std::lock_guard lock(mutex_);
  Query* q = query(locale, text, true);
  // With two already idle, the searcher is destroyed instead.
  if (q->idle.size() < kMaxIdleSearches) q->idle.push_back(std::move(search));
}

std::optional<bool> FileMatchMemo::find(std::string_view locale, std::string_view text,
                                        const std::shared_ptr<const FileSearchText>& entry) {
  std::lock_guard lock(mutex_);
  Query* q = query(locale, text, false);
  if (q == nullptr) return std::nullopt;
  const auto found = q->answers.find(entry.get());
  // The weak reference tells a live entry from a new one at a reused address.
  if (found == q->answers.end() || found->second.entry.lock() != entry) return std::nullopt;
  return found->second.matches;
}

void FileMatchMemo::remember(std::string_view locale, std::string_view text,
                             const std::shared_ptr<const FileSearchText>& entry, bool matches) {
  std::lock_guard lock(mutex_);
  Query* q = query(locale, text, true);
  if (q->answers.size() >= kMaxAnswersPerQuery) {
    std::erase_if(q->answers, [](const auto& item) { return item.second.entry.expired(); });
    // With 1024 live answers the new one is dropped, so a later find returns nothing.
    if (q->answers.size() >= kMaxAnswersPerQuery) return;
  }
  // Overwrites an expired answer left at a reused address.
  q->answers[entry.get()] = Answer{entry, matches};
}

}  // namespace stowpad
