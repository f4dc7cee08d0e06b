// The box's captures on a real display: screenshots of a known pattern, the
// watched screenshot folder, and archived collections in windows of their own.
#include <gtest/gtest.h>

#include "live_intake_fixture.hpp"
#include "transfer_pattern.hpp"

namespace stowpad::box {
namespace {


// The pattern's window on the screen, left of and below the box.
constexpr int kPatternX = 700;
// The pattern window is 300 by 200, so it spans 700..999 by 600..799 on the screen. Each drag in
// this file stays inside that area, so the selected pixels can be compared with the pattern.
constexpr int kPatternY = 600;

// Adds a second program's window with known pixels to the intake fixture. The probe starts once
// the base SetUp has a display to offer, and a test may begin only after the probe has reported
// itself ready.
class LiveBoxScreenshot : public LiveBoxIntake {
 protected:
  void SetUp() override {
    LiveBoxIntake::SetUp();
    // A skip in the base SetUp returns from that function alone. Without this check the probe
    // would be started with no display to draw on.
    if (IsSkipped()) return;
    pattern_ = std::make_unique<Child>(std::vector<std::string>{STOWPAD_TRANSFER_PROBE, "pattern",
                                                                std::to_string(kPatternX), std::to_string(kPatternY),
                                                                "300", "200"},
                                       std::map<std::string, std::string>{{"DISPLAY", display_.name()}},
                                       Child::Errors::quiet);
    // readLines returns fewer lines when the time runs out or the pipe closes, so a probe that
    // fails to start ends the setup here.
    ASSERT_EQ(readLines(pattern_->output(), 1, 20s), std::vector<std::string>{"ready"});
    std::this_thread::sleep_for(200ms);  // drawn after it is mapped
  }
  // Coordinates are screen pixels, as no --window is given. The stop halfway gives the editor a
  // motion event between the press and the end: for (720, 610) to (850, 700) it is (785, 655).
  void drag(RunningBox& box, int x0, int y0, int x1, int y1) {
    box.xdotool({"mousemove", std::to_string(x0), std::to_string(y0)});
    box.xdotool({"mousedown", "1"});
    box.xdotool({"mousemove", std::to_string((x0 + x1) / 2), std::to_string((y0 + y1) / 2)});
    box.xdotool({"mousemove", std::to_string(x1), std::to_string(y1)});
    box.xdotool({"mouseup", "1"});
  }
  // Kept in a member so that the window outlasts SetUp. As a member of the derived class it is
  // destroyed before the inherited display it is drawn on.
  std::unique_ptr<Child> pattern_;
};

TEST_F(LiveBoxScreenshot, TheSelectionIsStoredWithExactlyItsPixels) {
  RunningBox box(display_.name(), library_, dir_.path(), {"--screenshot"});
  const Json editor = box.waitFor("screenshot-editor");
  ASSERT_TRUE(editor.find("width"));
  // With nothing selected yet, the editor's size is that of the whole private screen.
  EXPECT_EQ(*editor.find("width")->integerValue(), 1280);
  EXPECT_EQ(*editor.find("height")->integerValue(), 1024);
  // The editor covers the screen by its own size (there is no window manager here).
  const widget::testing::Ran shape = runProgram(
      {"xdotool", "getwindowgeometry", "--shell", std::to_string(*editor.find("id")->integerValue())},
      box.environment());
  EXPECT_NE(shape.out.find("WIDTH=1280"), std::string::npos) << shape.out;
  EXPECT_NE(shape.out.find("HEIGHT=1024"), std::string::npos) << shape.out;
  const std::vector<Capture> before = records();
  // Drawn from (720, 610) to (850, 700), moved by (10, 5), its right side dragged 10 further.
  drag(box, 720, 610, 850, 700);
  // The press lies inside the selection, so it moves without changing size: 720..850 becomes
  // 730..860, and 610..700 becomes 615..705.
  drag(box, 780, 650, 790, 655);
  // The press is on the moved right side, x = 860, and between top and bottom, so only that side
  // follows, to 870. The result is 870 - 730 = 140 wide and 705 - 615 = 90 high.
  drag(box, 860, 660, 870, 660);
  // Taken before the key is sent, so that the event it causes cannot fall before the search start.
  const std::size_t from = box.seen();
  box.xdotool({"key", "Return"});
  const Json changed = box.waitFor("changed", from);
  ASSERT_EQ(*changed.find("action")->stringValue(), "screenshot");
  const std::vector<Capture> added = addedSince(before);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].category, CaptureCategory::screenshot);
  EXPECT_EQ(added[0].kind, "screenshot");
  EXPECT_EQ(added[0].origin, CaptureOrigin::screenshot);
  EXPECT_EQ(added[0].source, CaptureSource::manual);
  // Screen pixels 730..869 by 615..704: the pattern's, one for one.
  const widget::testing::Picture shot(Library::readExisting(library_).checkedOwnedURL(added[0]));
  ASSERT_EQ(shot.width(), 140);
  ASSERT_EQ(shot.height(), 90);
  int wrong = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      // Picture pixel to screen pixel to pattern pixel: (0, 0) is screen (730, 615), which is (30,
      // 15) in the pattern.
      const std::uint32_t expected = patternPixel(730 + x - kPatternX, 615 + y - kPatternY);
      // The mask leaves the top byte out of the comparison. Every mismatch is counted, but only
      // the first five are printed, so a shifted picture does not flood the log.
      if ((shot.at(x, y) & 0xffffff) != expected && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << shot.at(x, y) << " not " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(LiveBoxScreenshot, EscapeCancelsAndWritesNothing) {
  RunningBox box(display_.name(), library_, dir_.path());
  box.waitFor("rest");
  const std::string originals = library_ + "/Originals";
  const std::size_t files = fs::listDirectory(originals).size();
  // Copied into a string at once, because the object that view() is called on lasts only for this
  // statement.
  const std::string before(fs::readFile(library_ + "/library.json", 1 << 20).view());
  boxMenu(box, "h");
  box.waitFor("screenshot-editor");
  drag(box, 720, 610, 850, 700);
  const std::size_t from = box.seen();
  box.xdotool({"key", "Escape"});
  box.waitFor("screenshot-cancelled", from);
  EXPECT_EQ(std::string(fs::readFile(library_ + "/library.json", 1 << 20).view()), before);
  EXPECT_EQ(fs::listDirectory(originals).size(), files);
}

TEST_F(LiveBoxIntake, PicturesSavedInTheScreenshotFolderArriveWhenItIsWatched) {
  // The pictures folder as the user's folder list names it; the box makes its Screenshots folder.
  write("config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  // Both files must exist before the box starts. The harness points HOME and XDG_CONFIG_HOME into
  // the test's folder, so $HOME/Bilder is the Bilder folder there.
  write("config/stowpad/box.json", R"({"watchScreenshots":true})");
  RunningBox box(display_.name(), library_, dir_.path());
  const Json watched = box.waitFor("screenshot-folder");
  ASSERT_TRUE(watched.find("folder"));
  EXPECT_EQ(*watched.find("folder")->stringValue(), dir_ / "Bilder/Screenshots");
  box.waitFor("rest");
  const std::vector<Capture> before = records();
  const std::string png = smallPng(40, 30, 0.6);
  // Written under a hidden name, then moved to its own, as screenshot tools do; a text file is left alone.
  write("Bilder/Screenshots/.partial", png);
  // A rename within one folder is a single step, so the picture is already complete when its final
  // name appears.
  ASSERT_EQ(std::rename((dir_ / "Bilder/Screenshots/.partial").c_str(),
                        (dir_ / "Bilder/Screenshots/Screenshot from today.png").c_str()),
            0);
  write("Bilder/Screenshots/notes.txt", "not a picture");
  const Json changed = box.waitFor("changed", 0, 20s);
  ASSERT_TRUE(changed.find("action"));
  EXPECT_EQ(*changed.find("action")->stringValue(), "screenshot-folder");
  // Time for an unwanted second record, from the text file or the hidden name, to turn up before
  // the count.
  std::this_thread::sleep_for(500ms);
  const std::vector<Capture> added = addedSince(before);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].name, "Screenshot from today.png");
  EXPECT_EQ(added[0].category, CaptureCategory::screenshot);
  EXPECT_EQ(added[0].origin, CaptureOrigin::screenshot);
  EXPECT_EQ(added[0].source, CaptureSource::automatic);
  // The stored file equals the source byte for byte, so the picture was not encoded again on its
  // way in.
  EXPECT_EQ(stored(added[0]), png);
}

TEST_F(LiveBoxIntake, AnArchivedCollectionOpensInAWindowOfItsOwnToRenameAndRestore) {
  ASSERT_EQ(ctl({"add-text", "Second note"}).status, 0);
  ASSERT_EQ(ctl({"archive"}).status, 0);
  RunningBox box(display_.name(), library_, dir_.path());
  const Json rest = box.waitFor("rest");
  EXPECT_TRUE(rest.find("cards")->arrayValue()->empty());
  // The box's own start also traced a "window" event. Searching from here finds the one for the
  // collection's window.
  std::size_t from = box.seen();
  boxMenu(box, "v");
  box.xdotool({"key", "Return"});
  const Json opened = box.waitFor("window", from);
  ASSERT_TRUE(opened.find("collection"));
  EXPECT_EQ(*opened.find("collection")->stringValue(), Library::readExisting(library_).items()[0].batch->string());
  EXPECT_EQ(*opened.find("cards")->integerValue(), 2);
  const std::string archive = std::to_string(*opened.find("id")->integerValue());
  // Works a menu item in the archive's window by its mnemonic. windowPixel uses the home box's
  // height, so the spot is right only while both windows are equally high.
  const auto archiveMenu = [&](const std::string& key) {
    settle(box);
    const std::size_t at = box.seen();
    const auto [x, y] = box.windowPixel(12, 420);
    box.xdotool({"mousemove", "--window", archive, std::to_string(x), std::to_string(y)});
    box.xdotool({"click", "3"});
    box.waitFor("menu", at);
    box.xdotool({"key", key});
  };
  from = box.seen();
  archiveMenu("n");
  // The typed text goes to whatever has the focus, so the field must be there first.
  box.waitFor("rename-field", from);
  box.xdotool({"type", "--delay", "20", "Trip"});
  box.xdotool({"key", "Return"});
  EXPECT_EQ(*box.waitFor("changed", from).find("action")->stringValue(), "rename");
  EXPECT_EQ(Library::readExisting(library_).collections().at(0).name, "Trip");
  // Moved past the rename, whose "changed" event would otherwise be found again in place of the
  // restore.
  from = box.seen();
  archiveMenu("r");
  EXPECT_EQ(*box.waitFor("changed", from).find("action")->stringValue(), "restore");
  const Library library = Library::readExisting(library_);
  for (const Capture& c : library.items()) EXPECT_FALSE(c.archived) << text(c);
  // The home box takes the returning materials in; the archive's window closes.
  const Json arrival = box.waitFor("arrival", from);
  ASSERT_TRUE(arrival.find("ids"));
  EXPECT_EQ(arrival.find("ids")->arrayValue()->size(), 2u);
  // Closing takes a moment: up to 100 tries 50 ms apart, about 5 s plus the calls themselves.
  // xdotool fails once the window no longer exists, and the check after the loop decides the
  // result.
  for (int n = 0; n < 100; ++n) {
    if (runProgram({"xdotool", "getwindowname", archive}, box.environment()).status != 0) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(runProgram({"xdotool", "getwindowname", archive}, box.environment()).status, 0);
}

TEST_F(LiveBoxIntake, NoteAndScreenshotOptionsReachTheRunningBox) {
  // A session bus of the test's own, so the box is the one instance on it.
  Child bus({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, Child::Errors::quiet);
  std::string address;
  // Reads byte by byte up to the line's end. If the daemon exits without printing, the read ends
  // the loop and the address stays empty.
  for (char c; ::read(bus.output(), &c, 1) == 1 && c != '\n';) address += c;
  ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
  // The override replaces the unreachable bus address that RunningBox sets by default.
  RunningBox box(display_.name(), library_, dir_.path(), {}, {{"DBUS_SESSION_BUS_ADDRESS", address}});
  box.waitFor("rest");
  struct Asked {
    const char* option;
    const char* shown;
  };
  for (const Asked& asked : {Asked{"--note", "note-field"}, Asked{"--screenshot", "screenshot-editor"}}) {
    SCOPED_TRACE(asked.option);
    const std::size_t from = box.seen();
    // The second process shares the first one's environment and therefore its bus. The events
    // awaited below are read from the first box's output, so they show that the request was handed
    // over.
    const widget::testing::Ran ran = runProgram({STOWPAD_BOX, asked.option}, box.environment());
    EXPECT_EQ(ran.status, 0);
    box.waitFor(asked.shown, from);
    // Closes the note field before the next round asks for the editor, and then the editor itself.
    box.xdotool({"key", "Escape"});
  }
  box.waitFor("screenshot-cancelled");
  bus.terminate();
}

TEST_F(LiveBoxIntake, WithoutTheRootWindowTheScreenshotPortalHandsTheShotOver) {
  Child bus({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, Child::Errors::quiet);
  std::string address;
  for (char c; ::read(bus.output(), &c, 1) == 1 && c != '\n';) address += c;
  ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
  const std::string shot = write("portal-shot.png", smallPng(64, 48, 0.3));
  Child portal({STOWPAD_TRANSFER_PROBE, "portal", shot},
               {{"DISPLAY", display_.name()}, {"DBUS_SESSION_BUS_ADDRESS", address}}, Child::Errors::quiet);
  // The box asks for a shot as soon as it starts, so the portal must already be on the bus.
  ASSERT_EQ(readLines(portal.output(), 1, 20s), std::vector<std::string>{"ready"});
  RunningBox box(display_.name(), library_, dir_.path(), {"--screenshot"},
                 {{"DBUS_SESSION_BUS_ADDRESS", address}, {"STOWPAD_SCREENSHOT_PORTAL", "1"}});
  const Json editor = box.waitFor("screenshot-editor");
  ASSERT_TRUE(editor.find("width"));
  // 64 is the width of the portal's picture. A shot of the screen itself would be 1280 wide.
  EXPECT_EQ(*editor.find("width")->integerValue(), 64);
  // readLines takes one byte at a time, so the earlier call for "ready" left this line unread in
  // the pipe.
  EXPECT_EQ(readLines(portal.output(), 1, 5s), std::vector<std::string>{"shot"});
  const std::vector<Capture> before = records();
  const std::size_t from = box.seen();
  box.xdotool({"key", "Return"});  // nothing selected: the whole shot
  box.waitFor("changed", from);
  const std::vector<Capture> added = addedSince(before);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].category, CaptureCategory::screenshot);
  const widget::testing::Picture stored(Library::readExisting(library_).checkedOwnedURL(added[0]));
  const widget::testing::Picture given(shot);
  ASSERT_EQ(stored.width(), 64);
  ASSERT_EQ(stored.height(), 48);
  for (int y = 0; y < 48; ++y) {
    // Compares all the bits of each pixel, with no mask, and stops at the first difference.
    for (int x = 0; x < 64; ++x) ASSERT_EQ(stored.at(x, y), given.at(x, y)) << x << "," << y;
  }
  portal.terminate();
  bus.terminate();
}

}  // namespace
}  // namespace stowpad::box
