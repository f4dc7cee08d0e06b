// The name and relative-path rules, with the refused byte at every place the scan
// treats differently (first, inside and at the end of an eight-byte step, the tail).
#include <string>

#include <gtest/gtest.h>

#include "stowpad/platform/safe_path.hpp"

namespace stowpad {
namespace {

using namespace std::string_literals;

TEST(SafePathTest, NamesAndPathsRefuseEmptyDotsNulAndSlash) {
  for (const std::string& name : {"a"s, "..."s, ".a"s, "a."s, "invoice 2024.pdf"s, "照片.png"s, std::string(255, 'x')}) {
    EXPECT_TRUE(safe_path::isComponent(name)) << name;
    EXPECT_TRUE(safe_path::isRelativePath(name)) << name;
  }
  for (const std::string& name : {""s, "."s, ".."s}) {
    EXPECT_FALSE(safe_path::isComponent(name)) << name;
    EXPECT_FALSE(safe_path::isRelativePath(name)) << name;
  }
  for (const std::size_t at : {0u, 1u, 7u, 8u, 15u, 16u, 20u}) {
    std::string withNul(21, 'n');
    withNul[at] = '\0';
    std::string withSlash(21, 's');
    withSlash[at] = '/';
    EXPECT_FALSE(safe_path::isComponent(withNul)) << at;
    EXPECT_FALSE(safe_path::isRelativePath(withNul)) << at;
    EXPECT_FALSE(safe_path::isComponent(withSlash)) << at;
    // Inside, a slash joins two components; first or last, it leaves one empty.
    EXPECT_EQ(safe_path::isRelativePath(withSlash), at != 0 && at != 20) << at;
  }
  // Bytes whose difference from NUL or '/' borrows across bytes must not pass for them.
  EXPECT_TRUE(safe_path::isComponent("\x01\x80\xff\x2e\x30\x2f\x01"s.substr(0, 5) + "\x30\x01\x80\xff"));
  for (const std::string& path : {"a/b"s, "Originals/x.txt"s, "a/b/c"s}) EXPECT_TRUE(safe_path::isRelativePath(path));
  for (const std::string& path : {"/a"s, "a/"s, "a//b"s, "a/./b"s, "a/../b"s, "../a"s}) {
    EXPECT_FALSE(safe_path::isRelativePath(path)) << path;
  }
}

}  // namespace
}  // namespace stowpad
