// The snapshot command's pictures, as a separate process: thumbnails made by the
// thumbnailer plug-in that stowpadctl loads only for pictures, and a failure that
// names the plug-in when it cannot be loaded.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "stowpad/platform/json.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace stowpad {
namespace {

using testing::ProcessOutcome;
using testing::runProcess;
using testing::TempDir;

// A red picture of 4 by 2 pixels.
constexpr unsigned char kRedPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xf0, 0xca, 0xea, 0x34, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x47, 0x0c, 0xc8, 0x1c, 0x00, 0x6f, 0xaa, 0x07, 0xf9,
    0x80, 0xdc, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Each test fills a library through the child process, runs snapshot into the shared folder, and
// then reads that folder in the test process to compare it with the command's JSON answer.
class CtlSnapshotTest : public ::testing::Test {
 protected:
  // The environment is handed over as it is, which lets a test point STOWPAD_THUMBNAILER at a
  // plug-in of its choice.
  ProcessOutcome ctl(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment = {}) {
    arguments.insert(arguments.begin(), {STOWPADCTL_PATH, "--library", root});
    return runProcess(std::move(arguments), dir.path(), environment);
  }

  // Returns the new item's id, which later identifies its material in the snapshot and names its
  // picture file.
  std::string add(std::vector<std::string> arguments) {
    const ProcessOutcome outcome = ctl(std::move(arguments));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return *parseJson(outcome.out).find("id")->stringValue();
  }

  std::string addPicture() {
    // The length is given explicitly because the picture contains zero bytes, at which a plain C
    // string would end.
    testing::writeFile(dir / "red.png", std::string_view(reinterpret_cast<const char*>(kRedPng), sizeof kRedPng));
    return add({"add-file", dir / "red.png", "--kind", "image", "--category", "image"});
  }

  TempDir dir;
  std::string root = dir / "library";
  // Beside the library and not created here, so its existence shows whether snapshot has written
  // anything.
  std::string shared = dir / "shared";
};

TEST_F(CtlSnapshotTest, PicturesBecomeThumbnails) {
  const std::string picture = addPicture();
  add({"add-text", "a note"});
  const ProcessOutcome outcome = ctl({"snapshot", "--shared", shared});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const Json answer = parseJson(outcome.out);
  // Read back through the library's own reader, not through the command's answer, so both sides
  // are checked.
  const std::optional<WidgetSnapshot> snapshot = WidgetSnapshot::read(shared);
  ASSERT_TRUE(snapshot);
  ASSERT_EQ(snapshot->materials.size(), 2u);
  // Looked up by id, so the test does not depend on the order of the picture and the note.
  const auto shown = std::find_if(snapshot->materials.begin(), snapshot->materials.end(),
                                  [&](const WidgetMaterial& material) { return material.id.string() == picture; });
  ASSERT_NE(shown, snapshot->materials.end());
  // A build without image decoding still makes the snapshot with both materials; the picture is
  // merely left without an image.
  if (!STOWPAD_WITH_IMAGING) {
    EXPECT_EQ(*answer.find("pictures")->integerValue(), 0);
    EXPECT_EQ(shown->image, "");
    return;
  }
  EXPECT_EQ(*answer.find("pictures")->integerValue(), 1);
  EXPECT_EQ(shown->image, "Pictures/" + picture + ".png");
  // The eight bytes that open a PNG file, so the thumbnail is a real picture and not just a name
  // in the snapshot.
  EXPECT_TRUE(testing::readFile(shared + "/" + shown->image).starts_with("\x89PNG\r\n\x1a\n"));
  // The card keeps the picture's proportions.
  EXPECT_DOUBLE_EQ(shown->width, 2 * shown->height);
}

TEST_F(CtlSnapshotTest, AThumbnailerThatCannotBeLoadedFailsBeforeAnythingIsWritten) {
  if (!STOWPAD_WITH_IMAGING) GTEST_SKIP() << "built without image decoding";
  add({"add-text", "a note"});
  // A library without pictures never needs the thumbnailer.
  const ProcessOutcome textOnly =
      ctl({"snapshot", "--shared", shared}, {{"STOWPAD_THUMBNAILER", dir / "missing/stowpad-thumbnailer.so"}});
  EXPECT_EQ(textOnly.status, 0) << textOnly.err;
  // The successful run above created the folder; without removing it the checks below that it does
  // not exist would fail.
  std::filesystem::remove_all(shared);

  // From here on the library has a picture, so the same command now needs the plug-in.
  addPicture();
  testing::writeFile(dir / "garbage.so", "not a plug-in");
  // A path that does not exist and a file that is no shared object fail with different messages.
  // The garbage file is tried twice because one run is matched against one text: first the
  // plug-in's path, then the package to install.
  const struct {
    std::string plugin;
    std::string says;
  } cases[] = {
      {dir / "missing/stowpad-thumbnailer.so", "there is no \"" + dir / "missing/stowpad-thumbnailer.so\""},
      {dir / "garbage.so", "thumbnailer plug-in \"" + dir / "garbage.so\", which cannot be loaded"},
      {dir / "garbage.so", "Debian package libvips42"},
  };
  for (const auto& c : cases) {
    const ProcessOutcome outcome = ctl({"snapshot", "--shared", shared}, {{"STOWPAD_THUMBNAILER", c.plugin}});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    // The plug-in has to be loaded before the first write. This also keeps the cases independent,
    // since none leaves a folder for the next.
    EXPECT_FALSE(std::filesystem::exists(shared));
  }
}

// Once a snapshot is in the shared folder, every change made with stowpadctl
// publishes it again, the added materials arriving; nothing is published into a
// folder that never had one, nor when publishing is turned off.
TEST_F(CtlSnapshotTest, ChangesPublishTheSnapshotAgainOnceThereIsOne) {
  const std::map<std::string, std::string> group = {{"STOWPAD_GROUP_CONTAINER", dir / "group"}};
  const std::string folder = dir / "group/MediumBox";
  const auto run = [&](std::vector<std::string> arguments, std::map<std::string, std::string> environment) {
    environment.insert(group.begin(), group.end());
    // The test runs turn publishing off for every other test; on here unless asked.
    environment.insert({"STOWPAD_NO_SNAPSHOT", ""});
    const ProcessOutcome outcome = ctl(std::move(arguments), environment);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return outcome;
  };
  run({"add-text", "before any snapshot"}, {});
  EXPECT_FALSE(std::filesystem::exists(folder)) << "published without a snapshot to follow";

  ASSERT_EQ(run({"snapshot"}, {}).err, "");
  ASSERT_EQ(WidgetSnapshot::read(folder)->materials.size(), 1u);

  const std::string added = *parseJson(run({"add-text", "new note"}, {}).out).find("id")->stringValue();
  const std::optional<WidgetSnapshot> after = WidgetSnapshot::read(folder);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->materials.size(), 2u);
  ASSERT_TRUE(after->replay && after->replay->arrivingIDs);
  EXPECT_EQ(*after->replay->arrivingIDs, std::vector<std::string>{added});

  run({"--no-snapshot", "add-text", "quiet one"}, {});
  run({"add-text", "quiet two"}, {{"STOWPAD_NO_SNAPSHOT", "1"}});
  EXPECT_EQ(WidgetSnapshot::read(folder)->materials.size(), 2u);

  // A removal is published too, with nothing arriving.
  run({"delete", added}, {});
  const std::optional<WidgetSnapshot> removed = WidgetSnapshot::read(folder);
  EXPECT_EQ(removed->materials.size(), 3u);
  EXPECT_FALSE(removed->replay);
}

}  // namespace
}  // namespace stowpad
