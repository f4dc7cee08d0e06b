// The box publishing the widget's snapshot: after its library changes, and with
// its recorded falls as the arrival replays, into a private group container.
#include "box_publisher.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "box_material.hpp"
#include "stowpad/platform/file_system.hpp"
#include "support/temp_dir.hpp"

namespace stowpad::box {
namespace {

constexpr Size kContent{592.72, 442.72};

// A red picture of 4 by 2 pixels.
constexpr unsigned char kRedPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xf0, 0xca, 0xea, 0x34, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x47, 0x0c, 0xc8, 0x1c, 0x00, 0x6f, 0xaa, 0x07, 0xf9,
    0x80, 0xdc, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
// The length is given explicitly because the bytes include zeros, at the first of which a plain C
// string would end.
const std::string_view kRedPngBytes(reinterpret_cast<const char*>(kRedPng), sizeof kRedPng);

// A private group container for as long as it lives.
struct GroupContainer {
  explicit GroupContainer(const std::string& path) { ::setenv("STOWPAD_GROUP_CONTAINER", path.c_str(), 1); }
  // Unset again so that later tests in this process do not publish into a folder that is gone.
  ~GroupContainer() { ::unsetenv("STOWPAD_GROUP_CONTAINER"); }
  // A copy's destructor would unset the variable while the original still relies on it.
  GroupContainer(const GroupContainer&) = delete;
  GroupContainer& operator=(const GroupContainer&) = delete;
};

class BoxPublisherTest : public ::testing::Test {
 protected:

  // Shows the library's home box in the scene as the box does after a change.
  std::vector<Uuid> show(BoxScene::Entry entry) {
    // Dereferences the loaded library, so a test must have put something in the box before calling
    // this. The result is the ids of the cards that entered.
    return scene.show(homeMaterials(*library.library(), CaptureDisplayFilter(), {}), time, entry, Timestamp::now());
  }
  void runUntilRest() {
    // Gives up after 30 simulated seconds, so a pile that keeps moving cannot hang the test. The
    // clock is the fixture's own and carries on from one call to the next.
    for (const double end = time + 30; time < end;) {
      time += 1.0 / 60;
      if (!scene.advance(time)) break;
    }
  }
  // Hands over the falls recorded so far together with the current pile. A test that wants to
  // inspect the falls must take them itself before calling this.
  void publish() { publisher.publish(library, scene, scene.takeRecordedFalls(), Timestamp::now()); }
  WidgetSnapshot published() const {
    const std::optional<WidgetSnapshot> snapshot = WidgetSnapshot::read(WidgetSnapshot::sharedDirectory());
    // This failure does not stop the test, which is why an empty snapshot is returned below
    // instead of reading a missing value.
    EXPECT_TRUE(snapshot) << "no readable snapshot.json in " << *WidgetSnapshot::sharedDirectory();
    return snapshot.value_or(WidgetSnapshot{});
  }

  testing::TempDir dir;
  // Set before the publisher below asks for the shared folder.
  GroupContainer group{dir / "group"};
  // Members are built in this order and destroyed in reverse, so the temporary folder and the
  // variable outlast the library, scene and publisher that use them.
  BoxLibrary library{dir / "Box"};
  BoxScene scene{kContent, {.seed = 7}};
  BoxPublisher publisher{WidgetSnapshot::sharedDirectory(), {}};
  double time = 0;
};

TEST_F(BoxPublisherTest, AChangeThroughTheBoxIsPublishedIntoTheGroupContainer) {
  EXPECT_EQ(publisher.folder(), dir / "group/MediumBox");
  // The first publish comes before any note, while the library's folder does not exist yet; it
  // must neither fail nor leave a folder behind.
  publish();
  EXPECT_FALSE(fs::entryFacts(dir / "group")) << "nothing is published before the library exists";

  const Capture note = library.addNote("Buy milk");
  show(BoxScene::Entry::settled);
  publish();
  WidgetSnapshot snapshot = published();
  ASSERT_EQ(snapshot.materials.size(), 1u);
  EXPECT_EQ(snapshot.materials[0].id, note.id);
  EXPECT_EQ(snapshot.materials[0].name, note.name);
  EXPECT_FALSE(snapshot.materials[0].favorite);
  EXPECT_EQ(snapshot.sceneWidth, kContent.width);
  EXPECT_EQ(snapshot.sceneHeight, kContent.height);
  const CardPose resting = scene.world().poses().at(0);
  ASSERT_TRUE(snapshot.poses.contains(note.id.string()));
  // Compared exactly: the widget must draw the card where the box has it, not in a layout of its
  // own.
  EXPECT_EQ(snapshot.poses.at(note.id.string()).x, resting.centre.x) << "the box's own pile is published";
  // The card was shown as settled, so no fall was recorded and there is nothing to replay.
  EXPECT_FALSE(snapshot.replay);

  library.setFavorite(note.id, true);
  // No card is new here, so asking for a falling entry drops nothing; it only passes the changed
  // material to the scene.
  show(BoxScene::Entry::falling);
  publish();
  snapshot = published();
  ASSERT_EQ(snapshot.materials.size(), 1u);
  EXPECT_TRUE(snapshot.materials[0].favorite);

  library.setTrashed({note.id});
  show(BoxScene::Entry::falling);
  publish();
  // Emptying the box still writes a snapshot, otherwise the widget would go on showing the trashed
  // note.
  EXPECT_TRUE(published().materials.empty());
}

TEST_F(BoxPublisherTest, ARecordedFallIsTheReplayOfItsCardUntilTheCardLeaves) {
  const Capture first = library.addNote("first");
  show(BoxScene::Entry::settled);
  publish();

  const Capture arriving = library.addNote("arriving");
  // The first card is already in the pile, so just the new one is reported as entering.
  ASSERT_EQ(show(BoxScene::Entry::falling), std::vector<Uuid>{arriving.id});
  runUntilRest();
  // Taken by hand rather than through publish(), to keep a copy that the published replay can be
  // compared with later.
  const std::vector<WidgetMotionReplay> falls = scene.takeRecordedFalls();
  ASSERT_EQ(falls.size(), 1u);
  publisher.publish(library, scene, falls, Timestamp::now());

  WidgetSnapshot snapshot = published();
  ASSERT_TRUE(snapshot.replay);
  EXPECT_EQ(*snapshot.replay, falls[0]) << "the recorded fall itself, frame by frame";
  EXPECT_EQ(*snapshot.replay->arrivingIDs, std::vector<std::string>{arriving.id.string()});
  // The fall ends where the published pile holds the card, so the widget's
  // replay lands on the card it draws.
  const WidgetPose landed = snapshot.replay->frames.back().poses.at(arriving.id.string());
  // Exact equality again: a last frame even slightly off would make the card jump when the replay
  // ends.
  EXPECT_EQ(landed, snapshot.poses.at(arriving.id.string()));
  EXPECT_TRUE(snapshot.replay->fallTiming());

  // A later change keeps the replay; a second fall makes the first a preceding one.
  library.setFavorite(first.id, true);
  show(BoxScene::Entry::falling);
  publish();
  // This publish brings no new fall, so the publisher has to supply the earlier one from what it
  // kept.
  EXPECT_EQ(published().replay, falls[0]);
  const Capture second = library.addNote("second");
  show(BoxScene::Entry::falling);
  runUntilRest();
  publish();
  snapshot = published();
  ASSERT_TRUE(snapshot.replay);
  EXPECT_EQ(*snapshot.replay->arrivingIDs, std::vector<std::string>{second.id.string()});
  ASSERT_TRUE(snapshot.precedingArrivals);
  // The newest fall becomes the replay, and the one before it moves into this list.
  EXPECT_EQ(*snapshot.precedingArrivals, std::vector<WidgetMotionReplay>{falls[0]});

  // Once its card has left, a recording is no longer published.
  library.setTrashed({arriving.id});
  show(BoxScene::Entry::falling);
  publish();
  snapshot = published();
  // Trashing the first arrival removes its fall from the preceding ones, while the second note is
  // still in the box and keeps its replay.
  EXPECT_FALSE(snapshot.precedingArrivals);
  ASSERT_TRUE(snapshot.replay);
  EXPECT_EQ(*snapshot.replay->arrivingIDs, std::vector<std::string>{second.id.string()});
}

TEST_F(BoxPublisherTest, AFailedPublishKeepsThePreviousSnapshotAndTheFall) {
  library.addNote("first");
  show(BoxScene::Entry::settled);
  publish();
  const std::string file = dir / "group/MediumBox/snapshot.json";
  const std::string before(fs::readFile(file, 1 << 20).view());

  library.addNote("arriving");
  show(BoxScene::Entry::falling);
  runUntilRest();
  // The thumbnails' folder cannot be made: a file is in its place.
  fs::removeItem(dir / "group/MediumBox/Pictures");
  // An ordinary file where a folder is expected makes the publish fail partway, without touching
  // permissions.
  testing::writeFile(dir / "group/MediumBox/Pictures", "in the way");
  EXPECT_THROW(publish(), Error);
  // The old snapshot must survive byte for byte, so the widget still has a whole file to read.
  EXPECT_EQ(std::string(fs::readFile(file, 1 << 20).view()), before);

  fs::removeItem(dir / "group/MediumBox/Pictures");
  publish();
  // The fall was already handed to the publish that threw. It can appear now only if it was kept
  // through the failure.
  ASSERT_TRUE(published().replay) << "the fall waited for the next publish";
}

TEST_F(BoxPublisherTest, APictureIsThumbnailedOnceAndItsThumbnailAppearsWhole) {
  testing::writeFile(dir / "red.png", kRedPngBytes);
  Capture picture;
  {
    // A separate Library adds the picture, and the block closes it before the box reads the
    // folder.
    Library created(dir / "Box");
    picture = created.addFile(dir / "red.png", "image", std::nullopt, std::nullopt, Timestamp::now(),
                              CaptureSource::manual, CaptureCategory::image, std::nullopt);
  }
  // The picture was added from outside, so the box must re-read before it can show it; true
  // confirms that there was something new.
  ASSERT_TRUE(library.refresh());
  // Stands in for the decoder: copies the picture as its own thumbnail.
  std::vector<std::string> targets;
  BoxPublisher counting(WidgetSnapshot::sharedDirectory(),
                        {{}, [&](const std::string& source, const std::string& target) {
                           // Records each call, so the test can count the decodings and see which
                           // path the publisher asked for.
                           targets.push_back(target);
                           testing::writeFile(target, std::string(fs::readFile(source, 1 << 20).view()));
                           // The size in pixels is the decoder's answer. From 4 by 2 the published
                           // material must come out twice as wide as it is high, which is checked
                           // below.
                           return std::optional<std::pair<int, int>>(std::pair{4, 2});
                         }});
  show(BoxScene::Entry::settled);
  counting.publish(library, scene, {}, Timestamp::now());
  // Repeated with nothing changed, so a second decoding could only come from failing to recognise
  // the finished thumbnail.
  counting.publish(library, scene, {}, Timestamp::now());
  counting.publish(library, scene, {}, Timestamp::now());

  const std::string name = "Pictures/" + picture.id.string() + ".png";
  ASSERT_EQ(targets.size(), 1u) << "a picture already published is not decoded again";
  EXPECT_NE(targets[0], dir / ("group/MediumBox/" + name)) << "made under another name, then moved into place";
  EXPECT_EQ(std::string(fs::readFile(dir / ("group/MediumBox/" + name), 1 << 20).view()), kRedPngBytes);
  const WidgetSnapshot snapshot = published();
  ASSERT_EQ(snapshot.materials.size(), 1u);
  EXPECT_EQ(snapshot.materials[0].image, name);
  EXPECT_DOUBLE_EQ(snapshot.materials[0].width, 2 * snapshot.materials[0].height);
  // One entry means that the name used while writing was moved, not copied, to the final one.
  EXPECT_EQ(fs::listDirectory(dir / "group/MediumBox/Pictures").size(), 1u) << "no temporary file is left";
}

}  // namespace
}  // namespace stowpad::box
