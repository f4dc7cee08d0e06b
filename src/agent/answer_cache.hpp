// AnswerCache: the MCP server's answers to tool calls on one library object, by tool,
// arguments and locale. The library opener hands the same object out again only
// while the library provably has not changed (Library::openShared), so an
// answer kept for that object is the answer a fresh call would give. A different
// object empties the cache. Bounded in count and bytes; used from the loop's thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "stowpad/platform/json.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {

class AnswerCache {
 public:
  static constexpr std::size_t kMaxAnswers = 256;
  static constexpr std::size_t kMaxBytes = 16u << 20;

  // The key of a call; nothing when the arguments cannot be written as text.
  static std::optional<std::string> key(std::string_view tool, const Json& arguments, std::string_view locale) {
    try {
      std::string text(tool);
      text.push_back('\0');
      text.append(locale);
      text.push_back('\0');
      text.append(writeJson(arguments, JsonKeyOrder::sorted));
      return text;
    } catch (...) {
      return std::nullopt;
    }
  }

  // The answer kept for `key` on `library`, or nothing.
  const std::string* find(const std::shared_ptr<const Library>& library, const std::string& key) const {
    if (library != library_) return nullptr;
    const auto found = answers_.find(key);
    return found != answers_.end() ? &found->second : nullptr;
  }

  void keep(const std::shared_ptr<const Library>& library, std::string key, std::string answer) {
    const std::size_t cost = key.size() + answer.size() + 64;
    if (library != library_ || answers_.size() >= kMaxAnswers || bytes_ + cost > kMaxBytes) {
      answers_.clear();
      bytes_ = 0;
      library_ = library;  // holding it keeps its address from being reused by another
    }
    if (cost > kMaxBytes) return;
    bytes_ += cost;
    answers_.insert_or_assign(std::move(key), std::move(answer));
  }

 private:
  std::shared_ptr<const Library> library_;
  std::unordered_map<std::string, std::string> answers_;
  std::size_t bytes_ = 0;
};

}  // namespace stowpad
