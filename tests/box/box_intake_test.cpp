// What the box takes in: transfer data parsed into items, the library's
// records and files for them, the day's rollover, the clipboard collection's
// rules and the screenshot selection.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "box_library.hpp"
#include "box_material.hpp"
#include "clipboard_collector.hpp"
#include "incoming_material.hpp"
#include "screenshot_selection.hpp"
#include "stowpad/geometry/screenshot_geometry.hpp"
#include "stowpad/platform/application_error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "support/temp_dir.hpp"

namespace stowpad::box {
namespace {

using Kind = IncomingMaterial::Kind;

// The buffer readFile returns is a temporary, so its bytes are copied into the string before the
// statement ends. The second argument caps the read at 16 MiB.
std::string storedText(const std::string& path) { return std::string(fs::readFile(path, 1 << 24).view()); }

struct UriCase {
  const char* list;
  std::vector<IncomingMaterial> expected;
};

// A URI counts as a local file when its host is empty, localhost or the name passed in, here
// thishost. Scheme case is ignored, a query and fragment are cut off, and escapes are decoded as
// bytes, so %20 becomes a space and %C3%A9 becomes é. Blank lines and lines starting with # give
// no item. What cannot be a local path is kept whole as text rather than dropped.
TEST(BoxIncomingMaterial, ParsesUriLists) {
  const UriCase cases[] = {
      {"file:///home/u/a.txt\r\nfile:///home/u/b%20c.pdf\r\n",
       {IncomingMaterial::file("/home/u/a.txt"), IncomingMaterial::file("/home/u/b c.pdf")}},
      {"# a comment\nfile://localhost/tmp/x\n\n", {IncomingMaterial::file("/tmp/x")}},
      {"file://thishost/tmp/%C3%A9t%C3%A9", {IncomingMaterial::file("/tmp/été")}},
      {"FILE:///tmp/y?query#part", {IncomingMaterial::file("/tmp/y")}},
      // Other machines' files, other schemes and broken escapes are links or texts.
      {"file://elsewhere/tmp/x\r\n", {IncomingMaterial::text("file://elsewhere/tmp/x")}},
      {"https://example.org/page\r\n", {IncomingMaterial::text("https://example.org/page")}},
      {"file:///tmp/bad%2", {IncomingMaterial::text("file:///tmp/bad%2")}},
      {"file:///tmp/nul%00x", {IncomingMaterial::text("file:///tmp/nul%00x")}},
      {"file:///tmp/z\n\0", {IncomingMaterial::file("/tmp/z")}},
      {"", {}},
  };
  for (const UriCase& c : cases) {
    EXPECT_EQ(parseUriList(c.list, "thishost"), c.expected) << c.list;
  }
}

// The verb line is optional: a first line that is already a file URI must not be skipped as if it
// were one. A cut gives the same items as a copy, so the result does not tell a caller that a move
// was asked for.
TEST(BoxIncomingMaterial, ParsesCopiedFilesWithOrWithoutTheirVerb) {
  const std::vector<IncomingMaterial> two{IncomingMaterial::file("/a"), IncomingMaterial::file("/b")};
  EXPECT_EQ(parseCopiedFiles("copy\nfile:///a\nfile:///b", "h"), two);
  EXPECT_EQ(parseCopiedFiles("cut\nfile:///a\nfile:///b\n", "h"), two);
  EXPECT_EQ(parseCopiedFiles("file:///a\r\nfile:///b", "h"), two);
  // A verb with nothing after it must not turn into a text item named copy.
  EXPECT_TRUE(parseCopiedFiles("copy", "h").empty());
}

// Both lookups ignore case. The kind comes from the name's extension, and whatever is not a known
// picture, sound or video falls back to file. The last path has a dot in its folder's name and one
// at the start of its own, and neither may lead to a media kind.
TEST(BoxIncomingMaterial, NamesPictureTypesAndFileKinds) {
  EXPECT_EQ(pictureExtension("image/png"), "png");
  EXPECT_EQ(pictureExtension("IMAGE/JPEG"), "jpg");
  EXPECT_EQ(pictureExtension("image/x-unknown"), std::nullopt);
  EXPECT_EQ(pictureExtension("text/plain"), std::nullopt);
  EXPECT_EQ(kindForFile("/a/photo.JPG"), "image");
  EXPECT_EQ(kindForFile("/a/song.flac"), "audio");
  EXPECT_EQ(kindForFile("/a/clip.webm"), "video");
  EXPECT_EQ(kindForFile("/a/report.pdf"), "file");
  EXPECT_EQ(kindForFile("/a/folder"), "file");
  EXPECT_EQ(kindForFile("/a.b/.hidden"), "file");
}

// Each test gets a new temporary folder with the sources in it and the library's path beside them.
// The library folder is only named here, so it is up to the test's first change to create it.
// Because dir_ contains root_, dropping dir_ itself is a drop of a folder that holds the library.
class BoxIntake : public ::testing::Test {
 protected:
  // Each ofstream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before a test reads them. The inner folder has to exist before deep.txt is opened, as a stream
  // creates no folders.
  void SetUp() override {
    root_ = dir_ / "Box";
    std::ofstream(dir_ / "one.txt") << "first file";
    std::ofstream(dir_ / "two.png") << "not really a png";
    fs::createDirectories(dir_ / "folder/inner");
    std::ofstream(dir_ / "folder/inner/deep.txt") << "deep";
  }
  // Finds by id what a freshly read library holds for a capture the box returned. The result
  // refers into one of the two arguments, so both must stay alive while it is used. A missing
  // record is reported without stopping the test, since gtest's fatal macros work only in
  // functions returning void; the caller then goes on with the box's own capture.
  const Capture& record(const Library& library, const Capture& added) {
    for (const Capture& c : library.items()) {
      if (c.id == added.id) return c;
    }
    ADD_FAILURE() << added.name << " is not in library.json";
    return added;
  }
  testing::TempDir dir_;
  std::string root_;
};

// One drop mixes the item types, and everything is checked against a library read anew from disk,
// not against the box's memory.
TEST_F(BoxIntake, AddsFilesAFolderATextALinkAndAPictureAsTheirRecords) {
  BoxLibrary box(root_);
  // The picture's length is given as 15: the 8 bytes of the PNG signature and the 7 of " pixels".
  const std::vector<IncomingMaterial> dropped{
      IncomingMaterial::file(dir_ / "one.txt"), IncomingMaterial::file(dir_ / "two.png"),
      IncomingMaterial::file(dir_ / "folder"), IncomingMaterial::text("  a plain note "),
      IncomingMaterial::text("https://example.org/x"),
      IncomingMaterial::picture(std::string("\x89PNG\r\n\x1a\n pixels", 15), "png", "Dropped picture.png")};
  // The captures come back in the order of the drop, which the index-based checks below depend on.
  const std::vector<Capture> added = box.addMaterials(dropped, CaptureOrigin::dragDrop, CaptureSource::manual);
  ASSERT_EQ(added.size(), 6u);
  const Library library = Library::readExisting(root_);
  ASSERT_EQ(library.items().size(), 6u);
  // Kind and category differ for a link: its kind stays text, and only the category tells it from
  // a note.
  struct Expected {
    const char* name;
    const char* kind;
    CaptureCategory category;
  };
  // The rows follow the order of the dropped items. A text's name keeps its outer spaces, and
  // two.png is an image by its name alone, since its content is no picture.
  const Expected expected[] = {{"one.txt", "file", CaptureCategory::file},
                               {"two.png", "image", CaptureCategory::image},
                               {"folder", "file", CaptureCategory::file},
                               {"  a plain note ", "text", CaptureCategory::text},
                               {"https://example.org/x", "text", CaptureCategory::link},
                               {"Dropped picture.png", "image", CaptureCategory::image}};
  for (std::size_t i = 0; i < added.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    // The stored record is matched by id, so this loop does not depend on the order inside
    // library.json.
    const Capture& stored = record(library, added[i]);
    EXPECT_EQ(stored.name, expected[i].name);
    EXPECT_EQ(stored.kind, expected[i].kind);
    EXPECT_EQ(stored.displayCategory(), expected[i].category);
    EXPECT_EQ(stored.origin, CaptureOrigin::dragDrop);
    EXPECT_EQ(stored.source, CaptureSource::manual);
  }
  EXPECT_EQ(storedText(library.checkedOwnedURL(added[0])), "first file");
  // A folder is taken with its whole tree, so a file two levels down must be found under the
  // stored copy.
  EXPECT_EQ(storedText(fs::join(library.checkedOwnedURL(added[2]), "inner/deep.txt")), "deep");
  EXPECT_EQ(storedText(library.checkedOwnedURL(added[3])), "  a plain note ");
  EXPECT_EQ(storedText(library.checkedOwnedURL(added[5])), std::string("\x89PNG\r\n\x1a\n pixels", 15));
  // A picture has no source path to take an extension from; the one passed with its bytes must end
  // up on the stored file.
  EXPECT_EQ(library.checkedOwnedURL(added[5]).substr(library.checkedOwnedURL(added[5]).size() - 4), ".png");
  // The sources stay where they were.
  EXPECT_EQ(storedText(dir_ / "one.txt"), "first file");
}

// One drop holds a good file between two refused items. The error reaches the caller only after
// the rest has been added, so a throw from addMaterials does not mean that nothing changed.
TEST_F(BoxIntake, RefusesTheLibraryAndAFolderHoldingItButAddsTheRest) {
  BoxLibrary box(root_);
  // This note also takes index 0, which is why one.txt is expected at index 1 below.
  box.addNote("makes the library");
  const std::vector<IncomingMaterial> dropped{IncomingMaterial::file(root_), IncomingMaterial::file(dir_ / "one.txt"),
                                              IncomingMaterial::file(dir_.path())};
  try {
    box.addMaterials(dropped, CaptureOrigin::dragDrop, CaptureSource::manual);
    ADD_FAILURE() << "a drop of the library was taken";
  } catch (const Error& error) {
    EXPECT_EQ(error.code(), static_cast<std::int64_t>(ApplicationErrorCode::sourceOverlapsLibrary)) << error.description();
  }
  const Library library = Library::readExisting(root_);
  ASSERT_EQ(library.items().size(), 2u);
  EXPECT_EQ(library.items()[1].name, "one.txt");
  // The box's own view has to include the added file as well, although the call that added it
  // ended in an exception.
  EXPECT_EQ(box.items().size(), 2u);
}

// The missing file comes first, so the text after it is stored only if the failure does not end
// the loop.
TEST_F(BoxIntake, AMissingFileFailsAloneAndLeavesNoFileBehind) {
  BoxLibrary box(root_);
  const std::vector<IncomingMaterial> dropped{IncomingMaterial::file(dir_ / "gone.txt"),
                                              IncomingMaterial::text("kept")};
  EXPECT_THROW(box.addMaterials(dropped, CaptureOrigin::clipboard, CaptureSource::manual), Error);
  const Library library = Library::readExisting(root_);
  ASSERT_EQ(library.items().size(), 1u);
  EXPECT_EQ(library.items()[0].origin, CaptureOrigin::clipboard);
  // One entry in Originals for one record: the failed item left neither a partial copy nor an
  // empty file.
  EXPECT_EQ(fs::listDirectory(fs::join(root_, "Originals")).size(), 1u);
}

// The category passed in decides the kind, so the same sort of picture that a drop records as
// image becomes screenshot here. The bytes are stored as given; these would not decode as a PNG.
TEST_F(BoxIntake, StoresAScreenshotAsItsCategory) {
  BoxLibrary box(root_);
  const Capture shot = box.addPicture(IncomingMaterial::picture("png bytes", "png", "Screenshot.png"),
                                      CaptureCategory::screenshot, CaptureOrigin::screenshot, CaptureSource::manual);
  const Library library = Library::readExisting(root_);
  const Capture& stored = record(library, shot);
  EXPECT_EQ(stored.category, CaptureCategory::screenshot);
  EXPECT_EQ(stored.kind, "screenshot");
  EXPECT_EQ(stored.origin, CaptureOrigin::screenshot);
  EXPECT_EQ(storedText(library.checkedOwnedURL(stored)), "png bytes");
}

// The caller passes only the path and the source; category and origin are set by the method. The
// same two.png is a plain image when dropped.
TEST_F(BoxIntake, AddsAScreenshotToolsFileAsAScreenshot) {
  BoxLibrary box(root_);
  const Capture shot = box.addScreenshotFile(dir_ / "two.png", CaptureSource::automatic);
  const Library library = Library::readExisting(root_);
  const Capture& stored = record(library, shot);
  EXPECT_EQ(stored.name, "two.png");
  EXPECT_EQ(stored.category, CaptureCategory::screenshot);
  EXPECT_EQ(stored.origin, CaptureOrigin::screenshot);
  EXPECT_EQ(stored.source, CaptureSource::automatic);
  EXPECT_EQ(storedText(library.checkedOwnedURL(stored)), "not really a png");
}

// Follows two notes through archive, trash, rename and restore, with a third left at home. Items
// keep the order they were added in, so index 0 is a and index 1 is b throughout.
TEST_F(BoxIntake, ShowsRenamesAndRestoresAnArchivedCollection) {
  BoxLibrary box(root_);
  const Capture a = box.addNote("a");
  const Capture b = box.addNote("b");
  box.addNote("stays home");
  ASSERT_TRUE(box.archive(std::set<Uuid>{a.id, b.id}));
  // The batch id is what later calls use to name the collection. The dereference needs a batch to
  // be present, which holds because a has just been archived.
  const Uuid batch = *Library::readExisting(root_).items()[0].batch;
  box.setTrashed({b.id});
  const std::vector<BoxMaterial> shown = collectionMaterials(*box.library(), batch, {});
  ASSERT_EQ(shown.size(), 1u) << "a trashed member is not shown";
  EXPECT_EQ(shown[0].id, a.id);
  // The name is stored without its outer spaces.
  box.renameCollection(batch, "  Trip notes ");
  EXPECT_EQ(Library::readExisting(root_).collections().at(0).name, "Trip notes");
  // Restoring brings back a alone and stamps the time of its return. Since b is in the trash it
  // stays archived, so it still belongs to the collection if it is later taken out.
  box.restore(batch);
  const Library library = Library::readExisting(root_);
  EXPECT_FALSE(library.items()[0].archived);
  EXPECT_TRUE(library.items()[0].returnedToHomeAt);
  EXPECT_TRUE(library.items()[1].archived) << "a trashed member stays in its collection";
}

// Days are counted in local time: Berlin is an hour ahead of UTC in January, so Tuesday begins at
// 23:00:00Z. Nothing rolls over by itself; the next change does it.
TEST_F(BoxIntake, TheFirstChangeAfterMidnightRollsYesterdayOver) {
  ::setenv("TZ", "Europe/Berlin", 1);
  Timestamp now = *Timestamp::parseIso8601("2027-01-04T22:50:00Z");  // 23:50 in Berlin
  // The clock is captured by reference, so assigning to now moves the box's time without building
  // a new box.
  BoxLibrary box(root_, [&] { return now; });
  const Capture yesterday = box.addNote("late on Monday");
  EXPECT_EQ(yesterday.date, now);
  now = *Timestamp::parseIso8601("2027-01-04T22:59:59Z");
  box.addNote("still Monday");
  EXPECT_TRUE(Library::readExisting(root_).collections().empty());
  now = *Timestamp::parseIso8601("2027-01-04T23:00:01Z");  // 00:00:01 on Tuesday
  // The rollover must come before the new note is added, or Tuesday's note would be archived along
  // with Monday's two.
  const Capture today = box.addNote("Tuesday");
  const Library library = Library::readExisting(root_);
  const std::vector<CaptureCollection> collections = library.collections();
  ASSERT_EQ(collections.size(), 1u);
  const CaptureCollection& daily = collections[0];
  EXPECT_EQ(daily.captures.size(), 2u);
  EXPECT_EQ(daily.number, 1);
  for (const Capture& c : library.items()) {
    EXPECT_EQ(c.archived, c.id != today.id) << c.name;
    if (c.archived) {
      EXPECT_EQ(c.collectionKind, "daily");
    }
  }
  ::unsetenv("TZ");
}

// Times are in seconds and passed in, so no real waiting is involved. After the collect at 10,
// readTime moves a request at 10.1 to 10.3: at least 0.3 lies between two collected contents.
TEST(BoxClipboardCollector, CollectsNewContentOnlyAndNoMoreThanOnePerInterval) {
  ClipboardCollector collector;
  using V = ClipboardCollector::Verdict;
  EXPECT_EQ(collector.readTime(10), 10);
  EXPECT_EQ(collector.consider({"UTF8_STRING", "hello"}, 10), V::collect);
  EXPECT_EQ(collector.readTime(10.1), 10.3);
  // Content refused as too soon is not remembered. The words hello still count as the last content
  // at 10.5, and other could be collected later.
  EXPECT_EQ(collector.consider({"UTF8_STRING", "other"}, 10.1), V::tooSoon);
  EXPECT_EQ(collector.consider({"text/plain", "hello"}, 10.5), V::repeated) << "the same words in another target";
  // Neither the secret nor the blank text starts a new interval, as the picture is collected at
  // the same moment, 11.
  EXPECT_EQ(collector.consider({"UTF8_STRING", "secret", false, true}, 11), V::secret);
  EXPECT_EQ(collector.consider({"UTF8_STRING", "  \n"}, 11), V::empty);
  EXPECT_EQ(collector.consider({"image/png", "hello"}, 11), V::collect) << "a picture is not the text";
  EXPECT_EQ(collector.readTime(12), 12);
  // The box's own copy is not collected but does become the last content, so the same words count
  // as repeated when they return without the own mark.
  EXPECT_EQ(collector.consider({"UTF8_STRING", "mine", true, false}, 12), V::ownCopy);
  EXPECT_EQ(collector.consider({"UTF8_STRING", "mine"}, 12.5), V::repeated) << "the box's copy handed back";
  EXPECT_EQ(collector.consider({"UTF8_STRING", "hello"}, 13), V::collect) << "only the last content counts";
  // A reset forgets the last content, so hello, collected at 13, is taken again at 14. Calling
  // remember does the reverse and marks content as seen without collecting it.
  collector.reset();
  EXPECT_EQ(collector.consider({"UTF8_STRING", "hello"}, 14), V::collect);
  collector.remember({"UTF8_STRING", "already there"});
  EXPECT_EQ(collector.consider({"UTF8_STRING", "already there"}, 15), V::repeated);
}

// The selection lives in view points with y upward, and only pixels turns it into screen pixels
// with y downward. Each gesture starts from the rectangle the one before it left.
TEST(BoxScreenshotSelection, DrawsMovesAndResizesWithinTheView) {
  ScreenshotSelection selection(Size{400, 300});
  EXPECT_FALSE(selection.rect());
  EXPECT_EQ(selection.pixels(Size{800, 600}), Rect(0, 0, 800, 600)) << "nothing selected: the whole screen";
  // Dragged out from the lower right to beyond the view's top left.
  selection.press(Point{300, 100});
  selection.drag(Point{200, 150});
  // The release point is clamped to the view, from (-50, 400) to (0, 300). With the press at (300,
  // 100) that spans x 0 to 300 and y 100 to 300.
  selection.release(Point{-50, 400});
  ASSERT_TRUE(selection.rect());
  EXPECT_EQ(*selection.rect(), Rect(0, 100, 300, 200));
  // Moved from inside: kept within the view.
  selection.press(Point{100, 200});
  selection.release(Point{500, 150});
  // The pointer went by (400, -50), which would put the left side at 400. A width of 300 in a view
  // of 400 allows 100 at most, so x stops there while y goes from 100 to 50.
  EXPECT_EQ(*selection.rect(), ScreenshotGeometry::moved(Rect(0, 100, 300, 200), Vector{400, -50}, selection.bounds()));
  EXPECT_EQ(*selection.rect(), Rect(100, 50, 300, 200));
  // The left edge dragged past the right one stops at the least side.
  EXPECT_EQ(selection.edgesAt(Point{102, 150}), ScreenshotGeometry::minXEdge);
  // Edges are bit flags, so a corner gives two at once. This point is 2 past the top edge at 250
  // and 2 short of the right edge at 400, so a grab may land on either side of an edge.
  EXPECT_EQ(selection.edgesAt(Point{398, 252}), ScreenshotGeometry::maxXEdge | ScreenshotGeometry::maxYEdge);
  EXPECT_EQ(selection.edgesAt(Point{200, 150}), 0);
  selection.press(Point{102, 150});
  selection.release(Point{1000, 150});
  // The right edge stays at 400 and the least side is 16, so the left edge stops at 384 instead of
  // crossing over.
  EXPECT_EQ(*selection.rect(), Rect(384, 50, 16, 200));
  // In pixels of a screen captured at twice the view's size, y downward.
  EXPECT_EQ(selection.pixels(Size{800, 600}), Rect(768, 100, 32, 400));
  // A click without a drag selects nothing.
  selection.press(Point{10, 10});
  selection.release(Point{10, 10});
  EXPECT_FALSE(selection.rect());
}

}  // namespace
}  // namespace stowpad::box
