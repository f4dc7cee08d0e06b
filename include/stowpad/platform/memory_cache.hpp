// MemoryCache: a small in-memory cache with a total cost limit and an entry-count
// limit; the least recently used entries are evicted first, and any entry may be
// evicted at any time. Safe for concurrent use from several threads.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace stowpad {

template <typename Value>
class MemoryCache {
 public:
  MemoryCache(std::size_t totalCostLimit, std::size_t countLimit) : costLimit_(totalCostLimit), countLimit_(countLimit) {}

  std::size_t totalCostLimit() const noexcept { return costLimit_; }
  std::size_t countLimit() const noexcept { return countLimit_; }

  std::optional<Value> get(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->value;
  }

  // Stores `value` under `key` with the given cost. An entry costlier than the whole
  // limit is not kept.
  void set(const std::string& key, Value value, std::size_t cost) {
    std::lock_guard lock(mutex_);
    eraseLocked(key);
    if (cost > costLimit_ || countLimit_ == 0) return;
    entries_.push_front(Entry{key, std::move(value), cost});
    index_[key] = entries_.begin();
    cost_ += cost;
    while (cost_ > costLimit_ || entries_.size() > countLimit_) eraseLocked(entries_.back().key);
  }

  void remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    eraseLocked(key);
  }

  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    index_.clear();
    cost_ = 0;
  }

  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

  std::size_t totalCost() const {
    std::lock_guard lock(mutex_);
    return cost_;
  }

 private:
  struct Entry {
    std::string key;
    Value value;
    std::size_t cost;
  };

  void eraseLocked(const std::string& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return;
    cost_ -= found->second->cost;
    entries_.erase(found->second);
    index_.erase(found);
  }

  const std::size_t costLimit_;
  const std::size_t countLimit_;
  mutable std::mutex mutex_;
  std::list<Entry> entries_;
  std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
  std::size_t cost_ = 0;
};

}  // namespace stowpad
