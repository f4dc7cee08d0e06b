// FileGroups: records grouped by stored file in order of first appearance, members in
// library order, and the member that decides where a shared file goes.
#include "core/store/named_boxes/file_groups.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/store_test_support.hpp"

namespace stowpad {
namespace {

using testing::at;

// Lists of records that differ only in file name and archived flag are grouped, and the groups are
// compared with index lists worked out by hand. A group is a chain of indices into the record
// list: first(group) starts it, next(i) leads on, and kEnd ends it. membersOf walks these chains
// into plain vectors, so a wrong link or order shows up as a difference.
Capture stored(const std::string& file, bool archived = false) {
  Capture capture("m", "file", file, std::nullopt, at("2024-05-05T10:00:00Z"), std::nullopt, std::nullopt,
                  CaptureSource::manual, std::nullopt, std::nullopt);
  capture.archived = archived;
  return capture;
}

std::vector<std::vector<std::uint32_t>> membersOf(const FileGroups& groups) {
  std::vector<std::vector<std::uint32_t>> all;
  for (std::size_t group = 0; group < groups.count(); ++group) {
    all.emplace_back();
    for (std::uint32_t i = groups.first(group); i != FileGroups::kEnd; i = groups.next(i)) all.back().push_back(i);
  }
  return all;
}

TEST(FileGroupsTest, GroupsByFileInOrderOfFirstAppearance) {
  const std::vector<Capture> items = {stored("b.png"), stored("a.png", true), stored("b.png"),
                                      stored("c.png"), stored("a.png"),       stored("b.png", true)};
  const FileGroups groups(items);
  // "b.png" comes first and gets group 0, although "a.png" sorts before it.
  EXPECT_EQ(membersOf(groups), (std::vector<std::vector<std::uint32_t>>{{0, 2, 5}, {1, 4}, {3}}));
  EXPECT_EQ(groups.representative(0, items), 0u);
  // Members are 1 and 4; record 1 is archived, so 4 decides.
  EXPECT_EQ(groups.representative(1, items), 4u) << "the first member not archived";
  EXPECT_EQ(FileGroups(std::vector<Capture>{}).count(), 0u);
}

TEST(FileGroupsTest, ManyFilesThroughEveryGrowthOfTheTable) {
  std::vector<Capture> items;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 4'000; ++i) items.push_back(stored("file-" + std::to_string(i) + ".txt", round == 0));
  }
  const FileGroups groups(items);
  ASSERT_EQ(groups.count(), 4'000u);
  const auto members = membersOf(groups);
  for (std::uint32_t group = 0; group < 4'000; ++group) {
    // Each round repeats the same names: file-7 is at 7, 4007 and 8007. Round 0 is archived, so
    // 4007 represents it.
    const std::vector<std::uint32_t> expected = {group, group + 4'000, group + 8'000};
    ASSERT_EQ(members[group], expected) << group;
    ASSERT_EQ(groups.representative(group, items), group + 4'000);
  }
}

}  // namespace
}  // namespace stowpad
