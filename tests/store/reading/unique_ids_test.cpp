// The duplicate-id check of an opening: among several duplicated ids it names the
// smallest in the order of a plain sort, whatever the sizes and however the ids
// crowd together.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/reading/library_reading.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad {
namespace {

using Id = std::pair<std::uint64_t, std::uint64_t>;

// The id a plain sort finds first among the duplicates, or nothing.
std::optional<Id> expectedDuplicate(std::vector<Id> ids) {
  std::sort(ids.begin(), ids.end());
  const auto found = std::adjacent_find(ids.begin(), ids.end());
  if (found == ids.end()) return std::nullopt;
  return *found;
}

std::string idText(const Id& id) {
  std::array<std::uint8_t, 16> bytes;
  std::memcpy(bytes.data(), &id.first, 8);
  std::memcpy(bytes.data() + 8, &id.second, 8);
  return Uuid(bytes).string();
}

TEST(UniqueIdsTest, NamesTheSmallestDuplicateLikeAPlainSort) {
  // Unique ids are settled by a table, duplicates and crowded tables by sorting.
  std::mt19937_64 random(7);
  struct Case {
    const char* what;
    std::size_t count;
    std::uint64_t firstMask;  // bits of the first half left random
    int duplicates;
  };
  const Case cases[] = {
      {"none", 0, ~0ULL, 0},         {"one", 1, ~0ULL, 0},
      {"random, unique", 5000, ~0ULL, 0},
      {"random, three duplicated", 5000, ~0ULL, 3},
      {"all in one bucket", 3000, 0xFFFF, 2},  // the top bits all equal
      {"equal first halves", 2000, 0, 4},
      {"crowding one place of the table, unique", 3000, ~0ULL, 0},
      {"crowding one place of the table, duplicated", 3000, ~0ULL, 2},
  };
  const auto uuid = [](const Id& id) {
    std::array<std::uint8_t, 16> bytes;
    std::memcpy(bytes.data(), &id.first, 8);
    std::memcpy(bytes.data() + 8, &id.second, 8);
    return Uuid(bytes);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Id> ids;
    const bool crowding = std::string_view(c.what).starts_with("crowding");
    for (std::size_t i = 0; i < c.count; ++i) {
      const std::uint64_t first = random() & c.firstMask;
      ids.emplace_back(first, crowding ? first : random());  // halves that cancel out
    }
    for (int d = 0; d < c.duplicates; ++d) ids.push_back(ids[random() % c.count]);
    std::shuffle(ids.begin(), ids.end(), random);
    const std::optional<Id> expected = expectedDuplicate(ids);
    std::vector<Uuid> uuids;
    for (const Id& id : ids) uuids.push_back(uuid(id));
    try {
      library_reading::requireUniqueIds(uuids.size(), [&](std::size_t i) -> const Uuid& { return uuids[i]; },
                                        "/x/library.json");
      EXPECT_FALSE(expected) << "no duplicate found";
    } catch (const Error& error) {
      ASSERT_TRUE(expected) << error.description();
      EXPECT_TRUE(error.is(FileErrorKind::readCorruptFile));
      EXPECT_EQ(error.description(), "The file \"/x/library.json\" couldn't be opened because two materials share the id " +
                                         idText(*expected) + ".");
    }
  }
}

}  // namespace
}  // namespace stowpad
