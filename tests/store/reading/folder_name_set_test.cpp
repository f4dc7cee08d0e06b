// The flat set of a folder's names: every name added is found, through every growth
// of its table, and nothing else is, however close.
#include <string>

#include <gtest/gtest.h>

#include "core/store/reading/folder_name_set.hpp"

namespace stowpad {
namespace {

TEST(FolderNameSetTest, FindsEveryNameAddedAndNothingElse) {
  FolderNameSet names;
  EXPECT_FALSE(names.contains("a"));
  EXPECT_FALSE(names.contains(""));
  constexpr int kCount = 5000;  // many growths of the table
  for (int i = 0; i < kCount; ++i) names.add("name-" + std::to_string(i) + ".txt");
  names.add("");  // the shortest name and the longest one a file can have
  names.add(std::string(255, 'x'));
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kCount) + 2);

  for (int i = 0; i < kCount; ++i) {
    const std::string name = "name-" + std::to_string(i) + ".txt";
    ASSERT_TRUE(names.contains(name)) << name;
    // Prefixes, extensions and near spellings are other names.
    ASSERT_FALSE(names.contains(name.substr(0, name.size() - 1))) << name;
    ASSERT_FALSE(names.contains(name + "x")) << name;
    ASSERT_FALSE(names.contains("Name-" + std::to_string(i) + ".txt")) << name;
  }
  EXPECT_TRUE(names.contains(""));
  EXPECT_TRUE(names.contains(std::string(255, 'x')));
  EXPECT_FALSE(names.contains(std::string(254, 'x')));
  EXPECT_FALSE(names.contains(std::string(256, 'x')));
  EXPECT_FALSE(names.contains(std::string("name-1.txt\0", 11)));
  EXPECT_THROW(names.add(std::string(256, 'y')), std::length_error);
}

}  // namespace
}  // namespace stowpad
