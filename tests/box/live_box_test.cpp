// The box on a real display: a private Xvfb server, stowpad-box with --trace,
// xdotool for window moves and clicks, stowpadctl as another writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <thread>

#include "live_box_harness.hpp"
#include "stowpad/geometry/window_resize_geometry.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"

namespace stowpad::box {
namespace {

using widget::testing::Child;
using widget::testing::runProgram;
using testing::RunningBox;
using testing::readLines;

class LiveBox : public testing::LiveBoxTest {};

TEST_F(LiveBox, OpensAtThePresetSize) {
  // The box is a local of the loop body, so the first one has ended before the second opens the
  // same library.
  for (const auto& [preset, width, height] : {std::tuple{"small", 500, 379}, std::tuple{"large", 760, 576}}) {
    RunningBox box(display_.name(), library_, dir_.path(), {"--size", preset});
    const Ran geometry = runProgram({"xdotool", "getwindowgeometry", "--shell", box.windowId()}, box.environment());
    EXPECT_NE(geometry.out.find("WIDTH=" + std::to_string(width)), std::string::npos) << preset << geometry.out;
    EXPECT_NE(geometry.out.find("HEIGHT=" + std::to_string(height)), std::string::npos) << preset << geometry.out;
  }
}

TEST_F(LiveBox, AnotherWritersMaterialFallsIn) {
  RunningBox box(display_.name(), library_, dir_.path());
  box.waitFor("rest");
  // Taken after the first "rest", so the later wait for "rest" means the pile settling again after
  // the new card fell.
  const std::size_t before = box.seen();
  ASSERT_EQ(ctl({"add-text", "Falls in"}).status, 0);
  const Json arrival = box.waitFor("arrival", before);
  ASSERT_TRUE(arrival.find("ids"));
  EXPECT_EQ(arrival.find("ids")->arrayValue()->size(), 1u);
  const Json recorded = box.waitFor("recorded", before);
  // More than five frames are required, so a fall recorded as just a pose or two fails here.
  EXPECT_GT(*recorded.find("frames")->integerValue(), 5);
  box.waitFor("rest", before);
  // The recorded fall is published as the widget's replay of that card.
  const Json published = box.waitFor("published", before);
  ASSERT_TRUE(published.find("replay"));
  // `group` is the folder handed to the box as STOWPAD_GROUP_CONTAINER. Reading the snapshot back
  // from disk checks what was really written, not just what the trace says.
  const std::optional<WidgetSnapshot> snapshot = WidgetSnapshot::read(dir_ / "group/MediumBox");
  ASSERT_TRUE(snapshot);
  ASSERT_TRUE(snapshot->replay);
  EXPECT_EQ(snapshot->replay->id.string(), *published.find("replay")->stringValue());
  ASSERT_TRUE(snapshot->replay->arrivingIDs);
  EXPECT_EQ(*snapshot->replay->arrivingIDs,
            std::vector<std::string>{*arrival.find("ids")->arrayValue()->at(0).stringValue()});
  // The published replay must hold as many frames as the trace reported for the recording, so a
  // shortened replay fails.
  EXPECT_EQ(snapshot->replay->frames.size(), static_cast<std::size_t>(*recorded.find("frames")->integerValue()));
  // The two materials are the note from SetUp() and the one added above.
  EXPECT_EQ(snapshot->materials.size(), 2u);
}

TEST_F(LiveBox, MovingTheWindowMovesThePile) {
  RunningBox box(display_.name(), library_, dir_.path());
  box.waitFor("rest");
  const std::size_t before = box.seen();
  // Four positions at the same height, 40 pixels apart, make a sideways movement. The check below
  // asks that the "motion" event carries `dvx` and leaves its value open.
  for (int x : {100, 140, 180, 220}) box.xdotool({"windowmove", box.windowId(), std::to_string(x), "100"});
  const Json motion = box.waitFor("motion", before);
  EXPECT_TRUE(motion.find("dvx"));
  box.waitFor("rest", before);
}

TEST_F(LiveBox, AClickOnACardOpensItsFile) {
  RunningBox box(display_.name(), library_, dir_.path());
  const Json rest = box.waitFor("rest");
  const Json& card = (*rest.find("cards")->arrayValue())[0];
  const double x = *card.find("x")->doubleValue();
  const double y = *card.find("y")->doubleValue();
  // Content points to window pixels: inside the rim, y downward from the floor.
  const int wx = static_cast<int>(13.64 + x);
  const int wy = static_cast<int>(470 - 13.64 - y);
  box.xdotool({"mousemove", "--window", box.windowId(), std::to_string(wx), std::to_string(wy)});
  box.xdotool({"click", "1"});
  const Json opened = box.waitFor("open");
  const Library library(library_, Library::Opening::existing);
  EXPECT_EQ(*opened.find("target")->stringValue(), library.checkedOwnedURL(library.items()[0]));
  for (int n = 0; n < 100 && readOpened().empty(); ++n) ::usleep(20000);
  EXPECT_EQ(readOpened(), library.checkedOwnedURL(library.items()[0]) + "\n");
  // What the box set for itself alone does not reach the application it opens.
  std::ifstream gl(dir_ / "gl");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(gl), {}), "unset\n");
}

// What a card's menu item did to the card's record.
struct MenuCase {
  const char* key;     // the item's mnemonic
  const char* action;  // the "changed" event's action
  // Checked on the record read back from disk, so a "changed" event without a saved change does
  // not pass.
  bool (*done)(const Capture&);
};

TEST_F(LiveBox, TheCardMenuChangesTheLibrary) {
  for (const char* text : {"Second note", "Third note"}) ASSERT_EQ(ctl({"add-text", text}).status, 0);
  RunningBox box(display_.name(), library_, dir_.path());
  const MenuCase cases[] = {
      {"v", "favorite", [](const Capture& c) { return c.favorite.value_or(false); }},
      {"a", "archive", [](const Capture& c) { return c.archived; }},
      {"t", "trash", [](const Capture& c) { return c.trashed; }},
  };
  std::size_t from = 0;
  for (const MenuCase& item : cases) {
    SCOPED_TRACE(item.action);
    const Json rest = box.waitFor("rest", from);
    ASSERT_TRUE(rest.find("cards"));
    const std::vector<Json>& cards = *rest.find("cards")->arrayValue();
    ASSERT_FALSE(cards.empty());
    const auto [x, y] = box.windowPixel(*cards.back().find("x")->doubleValue(), *cards.back().find("y")->doubleValue());
    from = box.seen();
    box.xdotool({"mousemove", "--window", box.windowId(), std::to_string(x), std::to_string(y)});
    box.xdotool({"click", "3"});
    const Json menu = box.waitFor("menu", from);
    ASSERT_TRUE(menu.find("card"));
    const std::string id = *menu.find("card")->stringValue();
    ASSERT_FALSE(id.empty()) << "the menu is the box's, not a card's";
    box.xdotool({"key", item.key});
    const Json changed = box.waitFor("changed", from, std::chrono::seconds(20), &from);
    ASSERT_TRUE(changed.find("action"));
    EXPECT_EQ(*changed.find("action")->stringValue(), item.action);
    const Library library(library_, Library::Opening::existing);
    const auto record = std::find_if(library.items().begin(), library.items().end(),
                                     [&](const Capture& c) { return c.id.string() == id; });
    ASSERT_NE(record, library.items().end());
    EXPECT_TRUE(item.done(*record));
    EXPECT_EQ(library.items().size(), 3u);
    // The widget's snapshot follows the change.
    box.waitFor("published", from);
    const std::optional<WidgetSnapshot> snapshot = WidgetSnapshot::read(dir_ / "group/MediumBox");
    ASSERT_TRUE(snapshot);
    const auto shown = std::find_if(snapshot->materials.begin(), snapshot->materials.end(),
                                    [&](const WidgetMaterial& m) { return m.id.string() == id; });
    ASSERT_EQ(shown == snapshot->materials.end(), record->trashed);
    if (!record->trashed) {
      EXPECT_EQ(shown->favorite, record->isFavorite());
      EXPECT_EQ(shown->archived, record->archived);
    }
    // The pile rests again after the change (the next case starts from there).
    ++from;
  }
}

// A drag from one rim edge: where the press starts (fractions of the window),
// how far the pointer goes, and how the window's frame changes.
struct RimDrag {
  const char* edge;
  WindowResizeEdges edges;
  // 0 is the left or top edge, 0.5 the middle and 1 the right or bottom edge, with y counted
  // downward.
  double fx, fy;
  // In pixels, positive to the right and downward. Dragging the left or top edge outward is
  // therefore negative here, moves the window's origin and adds the same amount to its size.
  int dx, dy;
  std::array<int, 4> change;  // x, y, width, height
};

TEST_F(LiveBox, ResizesFromEachRimEdge) {
  RunningBox box(display_.name(), library_, dir_.path());
  box.waitFor("rest");
  box.xdotool({"windowmove", box.windowId(), "300", "300"});
  const RimDrag drags[] = {
      {"right", WindowResizeEdges::right, 1.0, 0.5, 40, 0, {0, 0, 40, 0}},
      {"left", WindowResizeEdges::left, 0.0, 0.5, -30, 0, {-30, 0, 30, 0}},
      {"bottom", WindowResizeEdges::bottom, 0.5, 1.0, 0, 24, {0, 0, 0, 24}},
      {"top", WindowResizeEdges::top, 0.5, 0.0, 0, -20, {0, -20, 0, 20}},
      {"bottom right", WindowResizeEdges::bottom | WindowResizeEdges::right, 1.0, 1.0, 16, 12, {0, 0, 16, 12}},
  };
  for (const RimDrag& drag : drags) {
    SCOPED_TRACE(drag.edge);
    // The frame the last step left, once the server has settled on it (a slow
    // machine may still be applying that step's last resize).
    std::array<int, 4> before = box.geometry();
    for (int n = 0; n < 50; ++n) {
      ::usleep(100000);
      const std::array<int, 4> again = box.geometry();
      if (again == before) break;
      before = again;
    }
    // From the outline inward (a rounded corner's outline lies inside the
    // window's square) to the first pixel whose press grabs these edges; a
    // press is at its pixel's top-left corner, as the window reads events.
    const Rect bounds(0, 0, before[2], before[3]);
    int px = std::min(static_cast<int>(drag.fx * before[2]), before[2] - 1);
    int py = std::min(static_cast<int>(drag.fy * before[3]), before[3] - 1);
    const int stepX = drag.fx == 0.5 ? 0 : (drag.fx < 0.5 ? 1 : -1);
    const int stepY = drag.fy == 0.5 ? 0 : (drag.fy < 0.5 ? 1 : -1);
    for (int n = 0; n < 40 && WindowResizeGeometry::edges(Point{px * 1.0, before[3] - py * 1.0}, bounds) != drag.edges;
         ++n) {
      px += stepX;
      py += stepY;
    }
    ASSERT_EQ(WindowResizeGeometry::edges(Point{px * 1.0, before[3] - py * 1.0}, bounds), drag.edges);
    const std::size_t from = box.seen();
    box.xdotool({"mousemove", "--window", box.windowId(), std::to_string(px), std::to_string(py)});
    box.xdotool({"mousedown", "1"});
    box.xdotool({"mousemove_relative", "--", std::to_string(drag.dx), std::to_string(drag.dy)});
    box.xdotool({"mouseup", "1"});
    box.waitFor("resized", from);
    std::array<int, 4> expected = before;
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] += drag.change[i];
    std::array<int, 4> after = box.geometry();
    for (int n = 0; n < 50 && after != expected; ++n) {
      ::usleep(20000);
      after = box.geometry();
    }
    EXPECT_EQ(after, expected);
  }
}

TEST_F(LiveBox, OpeningAStowpadLinkRaisesTheRunningBox) {
  // A session bus of the test's own, so the box is the one instance on it.
  Child bus({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, Child::Errors::quiet);
  std::string address;
  for (char c; ::read(bus.output(), &c, 1) == 1 && c != '\n';) address += c;
  ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
  // The installed desktop entry in a private data folder, made the stowpad:// handler.
  const std::string applications = dir_ / "data/applications";
  fs::createDirectories(applications);
  std::ifstream in(STOWPAD_BOX_DESKTOP_ENTRY);
  std::string entry(std::istreambuf_iterator<char>(in), {});
  for (std::size_t at; (at = entry.find("@STOWPAD_BOX_PATH@")) != std::string::npos;) {
    entry.replace(at, std::strlen("@STOWPAD_BOX_PATH@"), STOWPAD_BOX);
  }
  std::ofstream(applications + "/stowpad-box.desktop") << entry;
  const std::map<std::string, std::string> desktop{{"DBUS_SESSION_BUS_ADDRESS", address},
                                                   {"XDG_DATA_HOME", dir_ / "data"},
                                                   {"XDG_CONFIG_HOME", dir_ / "config"}};
  RunningBox box(display_.name(), library_, dir_.path(), {}, desktop);
  std::map<std::string, std::string> opener = box.environment();
  opener["PATH"] = std::getenv("PATH");  // the real xdg-open, not the stand-in
  ASSERT_EQ(runProgram({"xdg-mime", "default", "stowpad-box.desktop", "x-scheme-handler/stowpad"}, opener).status, 0);
  const std::size_t from = box.seen();
  EXPECT_EQ(runProgram({"xdg-open", "stowpad://open"}, opener).status, 0);
  box.waitFor("raised", from);
  EXPECT_EQ(runProgram({"xdg-mime", "query", "default", "x-scheme-handler/stowpad"}, opener).out,
            "stowpad-box.desktop\n");
  bus.terminate();
}

// Waits until the box has drawn nothing for `quiet` (its pictures are made
// and shown, its pile rests).
void awaitStill(RunningBox& box, std::chrono::milliseconds quiet = std::chrono::milliseconds(800)) {
  box.waitFor("rest");
  for (int n = 0; n < 60; ++n) {
    const std::size_t seen = box.seen();
    std::this_thread::sleep_for(quiet);
    if (box.seen() == seen) return;
  }
  ADD_FAILURE() << "the box never stopped drawing";
}

// The last "frame" event's painted and shown cards.
std::pair<long long, long long> paintedOfShown(RunningBox& box) {
  const std::vector<Json> frames = box.events("frame");
  if (frames.empty() || frames.back().find("painted") == nullptr) return {-1, -1};
  return {*frames.back().find("painted")->integerValue(), *frames.back().find("cards")->integerValue()};
}

// Cards lying wholly under opaque cards are left out of the frame; what the
// window shows is the same to the pixel as painting every card, also where a
// cut-out picture lets the cards below show through its transparent parts.
TEST_F(LiveBox, LeavingOutHiddenCardsChangesNoPixel) {
  {
    Library library(library_);
    for (int n = 0; n < 70; ++n) {
      library.addText("Note " + std::to_string(n) + " of a crowded pile", std::nullopt, std::nullopt,
                      CaptureSource::manual, CaptureOrigin::quickNote);
    }
    const std::string cut = dir_ / "cut-out.png";
    const std::string photo = dir_ / "photo.png";
    ASSERT_EQ(runProgram({"convert", "-size", "240x180", "xc:none", "-fill", "#c03020", "-draw",
                          "circle 120,90 120,10", cut}, {}).status, 0);
    ASSERT_EQ(runProgram({"convert", "-size", "200x150", "gradient:navy-orange", photo}, {}).status, 0);
    for (int n = 0; n < 6; ++n) {
      for (const std::string& path : {cut, photo}) {
        library.addFile(path, "image", std::nullopt, std::nullopt, Timestamp::now(), CaptureSource::manual,
                        std::nullopt, CaptureOrigin::fileImport);
      }
    }
  }
  std::pair<long long, long long> culled;
  std::pair<long long, long long> every;
  for (const bool paintEveryCard : {false, true}) {
    SCOPED_TRACE(paintEveryCard ? "every card" : "hidden cards left out");
    std::vector<std::string> extra{"--size", "medium"};
    if (paintEveryCard) extra.push_back("--paint-every-card");
    RunningBox box(display_.name(), library_, dir_.path(), extra);
    awaitStill(box);
    const std::string shot = dir_ / (paintEveryCard ? "every.png" : "culled.png");
    ASSERT_EQ(runProgram({"import", "-window", box.windowId(), shot}, box.environment()).status, 0);
    (paintEveryCard ? every : culled) = paintedOfShown(box);
  }
  EXPECT_EQ(culled.second, 83);  // with the fixture's first note
  EXPECT_EQ(every, std::pair(culled.second, culled.second));
  EXPECT_LT(culled.first, culled.second / 2) << "a pile three deep hides most of its cards";
  const widget::testing::Picture left(dir_ / "culled.png");
  const widget::testing::Picture right(dir_ / "every.png");
  ASSERT_EQ(left.width(), right.width());
  ASSERT_EQ(left.height(), right.height());
  const widget::testing::PixelDifference change = widget::testing::difference(left, right, 0);
  EXPECT_GT(change.compared, 0u);
  EXPECT_EQ(change.beyond, 0u) << "largest channel difference " << change.largest;
}

// A text card and a file card, and what another application receives of each.
class LiveBoxTransfer : public LiveBox {
 protected:
  void SetUp() override {
    LiveBox::SetUp();
    if (IsSkipped()) return;
    std::ofstream(dir_ / "report.pdf") << "%PDF-1.4 a report";
    ASSERT_EQ(ctl({"add-file", dir_ / "report.pdf", "--kind", "file"}).status, 0);
    const Library library(library_, Library::Opening::existing);
    for (const Capture& capture : library.items()) {
      if (capture.kind == "text") {
        text_ = {capture.id.string(), "text/plain", "First note"};
      } else {
        file_ = {capture.id.string(), "text/uri-list", "file://" + library.checkedOwnedURL(capture) + "\r"};
      }
    }
    ASSERT_FALSE(text_.id.empty());
    ASSERT_FALSE(file_.id.empty());
  }
  struct Handed {
    std::string id;
    std::string target;
    std::string data;  // the first line of it
  };
  // The root pixel of a card's centre in the box's last "rest" event from `from` on.
  std::pair<int, int> cardOnScreen(RunningBox& box, const std::string& id, std::size_t from = 0) {
    const Json rest = box.waitFor("rest", from);
    const std::array<int, 4> frame = box.geometry();
    if (const Json* cards = rest.find("cards")) {
      for (const Json& card : *cards->arrayValue()) {
        if (*card.find("id")->stringValue() != id) continue;
        const auto [x, y] = box.windowPixel(*card.find("x")->doubleValue(), *card.find("y")->doubleValue());
        return {frame[0] + x, frame[1] + y};
      }
    }
    ADD_FAILURE() << "card " << id << " is not in the pile";
    return {-1, -1};
  }
  Handed text_;
  Handed file_;
};

TEST_F(LiveBoxTransfer, DraggingACardOutOfTheWindowDropsItIntoAnotherApplication) {
  RunningBox box(display_.name(), library_, dir_.path());
  std::size_t from = 0;
  for (const Handed& expected : {text_, file_}) {
    SCOPED_TRACE(expected.target);
    Child probe({STOWPAD_TRANSFER_PROBE, "drop", "900", "100"}, box.environment(), Child::Errors::quiet);
    ASSERT_EQ(readLines(probe.output(), 1, std::chrono::seconds(20)), std::vector<std::string>{"ready"});
    const auto [x, y] = cardOnScreen(box, expected.id, from);
    from = box.seen();
    box.xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    box.xdotool({"mousedown", "1"});
    // Out through the window's right side and on into the other window.
    for (int step = 1; step <= 12; ++step) {
      const int px = x + (1050 - x) * step / 12;
      const int py = y + (250 - y) * step / 12;
      box.xdotool({"mousemove", std::to_string(px), std::to_string(py)});
      ::usleep(30000);
    }
    box.waitFor("drag-out", from);
    box.xdotool({"mousemove", "1052", "252"});
    ::usleep(100000);
    box.xdotool({"mouseup", "1"});
    const std::vector<std::string> got = readLines(probe.output(), 2, std::chrono::seconds(20));
    ASSERT_EQ(got.size(), 2u) << "nothing was dropped";
    EXPECT_EQ(got[0], expected.target);
    EXPECT_EQ(got[1], expected.data);
    box.waitFor("drag-end", from);
    probe.waitFor(std::chrono::seconds(5));
  }
  // Both materials are still in the library and in the box.
  EXPECT_EQ(Library(library_, Library::Opening::existing).items().size(), 2u);
}

TEST_F(LiveBoxTransfer, CopyPutsTheFileOnTheClipboardAsAUriList) {
  RunningBox box(display_.name(), library_, dir_.path());
  for (const Handed& expected : {text_, file_}) {
    SCOPED_TRACE(expected.target);
    const std::size_t from = box.seen();
    // Searches from the first event on, so both rounds use the pile's first resting place; copying
    // a card does not move it.
    const auto [x, y] = cardOnScreen(box, expected.id);
    box.xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    box.xdotool({"click", "3"});
    box.waitFor("menu", from);
    box.xdotool({"key", "c"});
    const Json copied = box.waitFor("copied", from);
    ASSERT_TRUE(copied.find("id"));
    EXPECT_EQ(*copied.find("id")->stringValue(), expected.id);
    // Under X11 the clipboard's data is served by the program that owns it, so this has to run
    // while the box is alive.
    const widget::testing::Ran pasted = runProgram({STOWPAD_TRANSFER_PROBE, "paste", expected.target}, box.environment());
    EXPECT_EQ(pasted.status, 0);
    // Keeps the output up to its second newline: "text/plain\nFirst note\n" becomes
    // "text/plain\nFirst note". Further lines of the data are left out of the comparison.
    EXPECT_EQ(pasted.out.substr(0, pasted.out.find('\n', pasted.out.find('\n') + 1)),
              expected.target + "\n" + expected.data);
  }
}

}  // namespace
}  // namespace stowpad::box
