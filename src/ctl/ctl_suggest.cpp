/*
 * Measures how far a mistyped word is from each candidate, keeps the nearest and words it as a
 * hint. didYouMean calls nearestWord with its default closeness, and that calls editDistance once
 * per candidate. Nothing is kept between calls, and a multi-byte UTF-8 character can cost several
 * edits because bytes are compared.
 */
#include "ctl_suggest.hpp"

#include <algorithm>
#include <numeric>

namespace stowpad::ctl {

std::size_t editDistance(std::string_view a, std::string_view b) {
  // Three rows of the optimal-string-alignment table: two back for swaps.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  std::iota(previous.begin(), previous.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
      // Swapped neighbours cost one edit on top of the row two back: "ab" to "ba" gives before[0]
      // + 1 = 1, not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    before.swap(previous);
    previous.swap(current);
  }
  return previous[b.size()];
}

std::optional<std::string> nearestWord(std::string_view word, const std::vector<std::string>& candidates,
                                       Closeness closeness) {
  std::optional<std::string> best;
  std::size_t bestDistance = 0;
  for (const std::string& candidate : candidates) {
    const std::size_t distance = editDistance(word, candidate);
    if (!best || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  // A 5-byte word allows max(2, 1) = 2 edits, a 12-byte word 4.
  if (best && closeness == Closeness::likely && bestDistance > std::max<std::size_t>(2, word.size() / 3)) {
    return std::nullopt;
  }
  return best;
}

std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates) {
  const auto nearest = nearestWord(word, candidates);
  return nearest ? " (did you mean " + *nearest + "?)" : std::string();
}

}  // namespace stowpad::ctl
