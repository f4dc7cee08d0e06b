// FileMatchMemo: what earlier material searches learnt, per query and locale: the
// collation searchers they built (building one costs milliseconds, more than a
// search over a few hundred cached texts) and their answers for file texts. Entries
// of the search cache are immutable and a changed file gets a new entry, so an
// answer kept for an entry stays true for as long as that entry lives; answers are
// held beside weak references and die with their entries. Bounded: a few recent
// queries, each with a few idle searchers and at most a few entries' answers more
// than the cache can hold. Thread-safe.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stowpad/store/file_search_text.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace stowpad {

class FileMatchMemo {
 public:
  // A searcher for `query` under `locale`: an idle one kept from an earlier search,
  // else a new one. Hand it back with giveBack when done.
  std::unique_ptr<text::LocaleTextSearch> takeSearch(const std::string& locale, std::string_view query);
  void giveBack(const std::string& locale, std::string_view query, std::unique_ptr<text::LocaleTextSearch> search);

  // The remembered answer of `query` (under `locale`) for `entry`, if any.
  std::optional<bool> find(std::string_view locale, std::string_view query, const std::shared_ptr<const FileSearchText>& entry);
  void remember(std::string_view locale, std::string_view query, const std::shared_ptr<const FileSearchText>& entry,
                bool matches);

 private:
  static constexpr std::size_t kMaxQueries = 8;
  static constexpr std::size_t kMaxAnswersPerQuery = 1024;
  static constexpr std::size_t kMaxIdleSearches = 2;

  struct Answer {
    std::weak_ptr<const FileSearchText> entry;
    bool matches = false;
  };
  struct Query {
    std::string key;  // locale, NUL, query
    std::unordered_map<const FileSearchText*, Answer> answers;
    std::vector<std::unique_ptr<text::LocaleTextSearch>> idle;
  };

  Query* query(std::string_view locale, std::string_view text, bool create);

  std::mutex mutex_;
  std::list<Query> queries_;  // most recently used first
};

}  // namespace stowpad
