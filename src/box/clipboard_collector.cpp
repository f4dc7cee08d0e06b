#include "clipboard_collector.hpp"

#include <algorithm>

namespace stowpad::box {
namespace {

// Texts arrive in several targets (UTF8_STRING, text/plain, ...): the same
// words are the same content whichever target they were read in.
bool isText(std::string_view type) { return type.substr(0, 6) != "image/"; }

// 64-bit FNV-1a: the last content is only compared with the next, so a
// fingerprint is enough and no copy of a large picture is kept.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 14695981039346656037ULL) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

}  // namespace

ClipboardCollector::Fingerprint ClipboardCollector::fingerprint(const Content& content) {
  const std::uint64_t start = fnv1a(isText(content.type) ? std::string_view("text") : content.type);
  return {fnv1a(content.data, start), content.data.size()};
}

double ClipboardCollector::readTime(double time) const {
  if (!lastCollected_) return time;
  return std::max(time, *lastCollected_ + kMinimumInterval);
}

ClipboardCollector::Verdict ClipboardCollector::consider(const Content& content, double time) {
  if (content.ownCopy) {
    last_ = fingerprint(content);
    return Verdict::ownCopy;
  }
  if (content.secret) return Verdict::secret;
  if (lastCollected_ && time < *lastCollected_ + kMinimumInterval) return Verdict::tooSoon;
  if (content.data.find_first_not_of(" \t\r\n") == std::string_view::npos) return Verdict::empty;
  const Fingerprint now = fingerprint(content);
  if (last_ == now) return Verdict::repeated;
  last_ = now;
  lastCollected_ = time;
  return Verdict::collect;
}

}  // namespace stowpad::box
