// The shared folder and the resolution of a material's picture inside it.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "stowpad/platform/file_system.hpp"
#include "snapshot/snapshot_test_support.hpp"
#include "stowpad/build_settings.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"

namespace stowpad {
namespace {

using testing::ScopedEnvironment;
using testing::TempDir;

// The container variable wins over the data folder and takes MediumBox directly below it, while
// the data folder gets the group name in between: "/data" becomes "/data/", the group, then
// "/MediumBox".
TEST(WidgetSharedDirectory, FollowsTheContainerVariableThenTheDataFolder) {
  const std::string group = build::kAppGroup;
  // $HOME, not the password entry's home: a session that moves HOME moves the folder.
  const std::string home = "/home/elsewhere";
  ScopedEnvironment homeVariable("HOME", home);
  const struct {
    const char* name;
    // nullopt stands for an unset variable and "" for one that is set but empty; both must lead to
    // the same fallback.
    std::optional<std::string> container;
    std::optional<std::string> dataHome;
    std::string expected;
  } cases[] = {
      {"container named", "/srv/groups/box", "/data", "/srv/groups/box/MediumBox"},
      {"container with trailing slash", "/srv/groups/box/", std::nullopt, "/srv/groups/box/MediumBox"},
      {"empty container counts as unset", "", "/data", "/data/" + group + "/MediumBox"},
      {"data folder", std::nullopt, "/data/share", "/data/share/" + group + "/MediumBox"},
      {"no data folder", std::nullopt, std::nullopt, fs::join(home, ".local/share/" + group + "/MediumBox")},
      {"empty data folder", std::nullopt, "", fs::join(home, ".local/share/" + group + "/MediumBox")},
      {"relative data folder is ignored", std::nullopt, "relative/share",
       fs::join(home, ".local/share/" + group + "/MediumBox")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are given in every round, so values from the session that runs the tests
    // cannot decide a result.
    ScopedEnvironment container("STOWPAD_GROUP_CONTAINER", c.container);
    ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
    EXPECT_EQ(WidgetSnapshot::sharedDirectory(), c.expected);
  }
}

TEST(WidgetSharedDirectory, WithoutHomeTakesThePasswordEntry) {
  ScopedEnvironment container("STOWPAD_GROUP_CONTAINER", std::nullopt);
  ScopedEnvironment dataHome("XDG_DATA_HOME", std::nullopt);
  ScopedEnvironment home("HOME", std::nullopt);
  // The expected path is built from fs::homeDirectory() because it depends on the account running
  // the test.
  EXPECT_EQ(WidgetSnapshot::sharedDirectory(),
            fs::join(fs::homeDirectory(), ".local/share/" + std::string(build::kAppGroup) + "/MediumBox"));
}

TEST(WidgetSharedDirectory, DoesNotCreateTheFolder) {
  TempDir root;
  ScopedEnvironment container("STOWPAD_GROUP_CONTAINER", root / "container");
  EXPECT_EQ(WidgetSnapshot::sharedDirectory(), root / "container/MediumBox");
  // The parent is checked, not just MediumBox, so creating any part of the path would fail here.
  EXPECT_FALSE(std::filesystem::exists(root / "container"));
  // Reading from a folder that does not exist gives an empty result instead of throwing.
  EXPECT_FALSE(WidgetSnapshot::read(WidgetSnapshot::sharedDirectory()).has_value());
}

TEST(WidgetPicturePath, ResolvesOnlySafePathsInsideTheFolder) {
  TempDir root;
  const std::string shared = root / "MediumBox";
  std::filesystem::create_directories(shared + "/pictures");
  std::ofstream(shared + "/pictures/a.png") << "png";
  std::ofstream(shared + "/plain") << "x";
  std::ofstream(root / "outside.png") << "png";
  // "up" leads back to the root, so "up/outside.png" names an existing file by a path without any
  // dots. Only noticing the link can refuse it.
  std::filesystem::create_directory_symlink(root.path(), shared + "/up");
  std::filesystem::create_symlink(root / "outside.png", shared + "/pictures/link.png");
  std::filesystem::create_directory_symlink(shared, root / "shared-link");
  // Expected paths start from the resolved folder because picturePath answers with links resolved,
  // and the temporary directory may itself lie below a link.
  const std::string real = fs::resolveLinks(shared);

  // A path is given even if the picture or the folders above it do not exist, so a result does not
  // prove there is a file. "..png" passes because only a whole component of "." or ".." is
  // refused. "pictures/../../outside.png" would climb to the existing file beside the shared
  // folder. The explicit length 15 keeps the NUL and what follows it: 10 bytes of "pictures/a",
  // the NUL and 4 of ".png"; without it the string would end at "pictures/a".
  const struct {
    std::string image;
    std::optional<std::string> expected;
  } cases[] = {
      {"pictures/a.png", real + "/pictures/a.png"},
      {"missing.png", real + "/missing.png"},
      {"new/folder/missing.png", real + "/new/folder/missing.png"},
      {"name with spaces & \xC3\xA9.png", real + "/name with spaces & \xC3\xA9.png"},
      {"..png", real + "/..png"},
      {"", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"../outside.png", std::nullopt},
      {"pictures/../../outside.png", std::nullopt},
      {"pictures/./a.png", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"pictures//a.png", std::nullopt},
      {"pictures/", std::nullopt},
      {std::string("pictures/a\0.png", 15), std::nullopt},
      {"up/outside.png", std::nullopt},        // a linked folder below the shared folder
      {"pictures/link.png", std::nullopt},     // a linked file
      {"plain/a.png", std::nullopt},           // a file where a folder should be
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("image \"" + c.image + "\"");
    WidgetMaterial item = testing::material(1);
    item.image = c.image;
    EXPECT_EQ(item.picturePath(shared), c.expected);
  }

  // Links in the shared folder's own path are allowed.
  WidgetMaterial item = testing::material(1);
  item.image = "pictures/a.png";
  // The answer names the real folder, not "shared-link"; the refusal of links covers only what
  // lies below the shared folder.
  EXPECT_EQ(item.picturePath(root / "shared-link"), real + "/pictures/a.png");
  // Without a shared folder there is no picture path, even for an image that resolved a line
  // earlier.
  EXPECT_EQ(item.picturePath(""), std::nullopt);
}

}  // namespace
}  // namespace stowpad
