// FlatIndexTable: equal keys are found through every growth, a crowded place gives up
// after its probes instead of searching on, and find() stays exact all the same.
#include "core/platform/flat_index_table.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace stowpad {
namespace {

std::uint64_t spread(std::uint64_t key) { return key * 0x9E3779B97F4A7C15ULL; }

TEST(FlatIndexTableTest, FindsEveryKeyThroughGrowthAndAnswersFoundForAnEqualOne) {
  FlatIndexTable table;  // grows from its smallest size
  std::vector<std::uint64_t> keys;
  for (std::uint64_t k = 0; k < 20'000; ++k) keys.push_back(k * 7 + 3);
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    const auto answer = table.insert(spread(keys[i]), i, [&](std::uint32_t other) { return keys[other] == keys[i]; });
    ASSERT_EQ(answer.outcome, FlatIndexTable::Outcome::inserted) << i;
  }
  EXPECT_EQ(table.size(), keys.size());
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    const auto found = table.find(spread(keys[i]), [&](std::uint32_t other) { return keys[other] == keys[i]; });
    ASSERT_EQ(found, i);
    ASSERT_FALSE(table.find(spread(keys[i] + 1), [&](std::uint32_t other) { return keys[other] == keys[i] + 1; }));
  }
  const std::uint64_t again = keys[1234];
  const auto answer = table.insert(spread(again), 99'999, [&](std::uint32_t other) { return keys[other] == again; });
  EXPECT_EQ(answer.outcome, FlatIndexTable::Outcome::found);
  EXPECT_EQ(answer.item, 1234u);
  EXPECT_EQ(table.size(), keys.size());
}

TEST(FlatIndexTableTest, KeysCrowdingOnePlaceGiveUpAfterTheProbeCap) {
  FlatIndexTable table(1'000);
  const std::uint64_t sameHash = 0xABCDEF0123456789ULL;  // every key hashes alike
  std::size_t entered = 0;
  bool gaveUp = false;
  for (std::uint32_t i = 0; i < 200 && !gaveUp; ++i) {
    const auto answer = table.insert(sameHash, i, [](std::uint32_t) { return false; });
    if (answer.outcome == FlatIndexTable::Outcome::gaveUp) gaveUp = true;
    else ++entered;
  }
  EXPECT_TRUE(gaveUp);
  EXPECT_EQ(entered, FlatIndexTable::kMaxProbes);
  // What was entered is still found, also after the table grows past the crowd.
  for (std::uint32_t i = 0; i < 5'000; ++i)
    table.insert(spread(i + 1'000'000), 1'000 + i, [](std::uint32_t) { return false; });
  for (std::uint32_t i = 0; i < entered; ++i) {
    EXPECT_EQ(table.find(sameHash, [&](std::uint32_t other) { return other == i; }), i);
  }
  EXPECT_FALSE(table.find(sameHash, [](std::uint32_t other) { return other == 500; }));
}

}  // namespace
}  // namespace stowpad
