// The nearest of a few known words to a mistyped one, for the "did you mean" hints of
// unknown commands, options and kinds. Plain functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowpad::ctl {

// The edit distance (insertions, deletions, substitutions and swaps of neighbours,
// one each) between `a` and `b`, byte by byte.
std::size_t editDistance(std::string_view a, std::string_view b);

// The candidate closest to `word`, the first of equals; none when the list is empty.
// With `likely` set, a candidate further than a third of the word's length (at least
// two edits) is no suggestion: a word that far off is not a typo of it.
enum class Closeness { any, likely };
std::optional<std::string> nearestWord(std::string_view word, const std::vector<std::string>& candidates,
                                       Closeness closeness = Closeness::likely);

// " (did you mean X?)" for the nearest likely candidate, else "".
std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace stowpad::ctl
