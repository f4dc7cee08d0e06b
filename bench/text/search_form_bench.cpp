// The search form against the collation search it answers for, on texts made like
// those of bench/generate_library.py (names of 2-6 words, a text of 5-40 words for a
// quarter of them, from a vocabulary of English, German, accented, Chinese and
// Russian words):
// - building the form of 10k and 100k texts, with its size per byte of text;
// - a query never asked before, every iteration a different one (pieces of the
//   vocabulary's words in mixed case, one in twenty found nowhere), through the form
//   and, as the baseline, through LocaleTextSearch over every text.
#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "stowpad/text/text_search_form.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace {

using stowpad::text::LocaleTextSearch;
using stowpad::text::TextSearchForm;

std::vector<std::string> vocabulary() {
  std::istringstream words(
      "meeting notes draft invoice receipt travel plan ticket photo sketch idea recipe budget report lecture "
      "interview summary article quote design mockup bug fix release checklist 会议 报告 旅行 照片 Rechnung Reise "
      "café résumé заметка фото");
  std::vector<std::string> result;
  for (std::string word; words >> word;) result.push_back(word);
  return result;
}

const std::vector<std::string>& texts(std::size_t count) {
  static std::vector<std::string> made;
  if (made.size() != count) {
    const std::vector<std::string> words = vocabulary();
    std::mt19937 random(static_cast<unsigned>(count));
    made.clear();
    const auto phrase = [&](int most, int least) {
      std::string text;
      const int n = least + static_cast<int>(random() % static_cast<unsigned>(most - least + 1));
      for (int i = 0; i < n; ++i) text += (i > 0 ? " " : "") + words[random() % words.size()];
      return text;
    };
    for (std::size_t i = 0; i < count; ++i) made.push_back(phrase(6, 2) + (random() % 4 == 0 ? phrase(40, 5) : ""));
  }
  return made;
}

// `count` queries, no two alike even ignoring ASCII case.
std::vector<std::string> newWords(std::size_t count) {
  const std::vector<std::string> words = vocabulary();
  std::mt19937 random(11);
  std::set<std::string> seen;
  std::vector<std::string> result;
  while (result.size() < count) {
    std::string word;
    if (random() % 20 == 0) {
      for (int i = 0; i < 7; ++i) word += static_cast<char>('b' + random() % 24);
    } else {
      const std::string& from = words[random() % words.size()];
      const std::size_t start = random() % from.size();
      word = from.substr(start, 2 + random() % 8);
    }
    std::string folded = word;
    for (char& c : folded) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (char& c : word) {
      if (c >= 'a' && c <= 'z' && random() % 2 == 0) c = static_cast<char>(c - 32);
    }
    if (seen.insert(folded).second) result.push_back(word);
  }
  return result;
}

std::size_t textBytes(const std::vector<std::string>& all) {
  std::size_t bytes = 0;
  for (const std::string& text : all) bytes += text.size();
  return bytes;
}

void BM_SearchFormBuild(benchmark::State& state) {
  const auto& all = texts(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const TextSearchForm form("root", all.size(), [&](std::size_t i, std::string& out) { out += all[i]; });
    bytes = form.memoryBytes();
  }
  state.counters["form_bytes_per_text_byte"] = static_cast<double>(bytes) / static_cast<double>(textBytes(all));
}
BENCHMARK(BM_SearchFormBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

constexpr int kNewWords = 2000;

void BM_SearchFormNewWordEveryCall(benchmark::State& state) {
  const auto& all = texts(static_cast<std::size_t>(state.range(0)));
  const TextSearchForm form("root", all.size(), [&](std::size_t i, std::string& out) { out += all[i]; });
  const std::vector<std::string> words = newWords(kNewWords);
  std::vector<TextSearchForm::Answer> answers;
  std::size_t next = 0;
  for (auto _ : state) {
    form.find(words[next++], answers);
    benchmark::DoNotOptimize(answers.data());
  }
}
BENCHMARK(BM_SearchFormNewWordEveryCall)->Arg(10000)->Arg(100000)->Iterations(kNewWords)->Unit(benchmark::kMillisecond);

void BM_CollationSearchNewWordEveryCall(benchmark::State& state) {
  const auto& all = texts(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::string> words = newWords(kNewWords);
  std::size_t next = 0;
  for (auto _ : state) {
    LocaleTextSearch search(words[next++], "root");
    std::size_t found = 0;
    for (const std::string& text : all) found += search.contains(text) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_CollationSearchNewWordEveryCall)->Arg(10000)->Arg(100000)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
