// The widget on the desktop: `stowpad-widget-host show` as real windows on a
// private Xvfb display, driven with xdotool and captured with ImageMagick.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "live_widget_harness.hpp"
#include "stowpad/platform/file_system.hpp"
#include "widget_fixtures.hpp"

namespace stowpad::widget {
namespace {

using namespace testing;
using stowpad::testing::readFile;
using stowpad::testing::TempDir;
using stowpad::testing::writeFile;

// Gives an empty string when the key is missing or its value is not a string, so a predicate can
// test any event without checking first.
std::string text(const Json& event, const char* key) {
  const Json* member = event.find(key);
  return member != nullptr && member->stringValue() != nullptr ? *member->stringValue() : std::string();
}

// Returns NaN for a missing or non-numeric member. NaN compares false with ==, <, <=, > and >=, so
// a check on an absent field fails instead of passing.
double number(const Json& event, const char* key) {
  const Json* member = event.find(key);
  return member != nullptr ? member->doubleValue().value_or(NAN) : NAN;
}

bool named(const Json& event, const char* name) { return text(event, "event") == name; }

// GoogleTest builds a new fixture for each test, so a test gets its own X server, temporary
// directory and environment. The widgets are locals of the test bodies and end before the display
// and directory they use.
class LiveWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = std::make_unique<XvfbDisplay>();
    if (display_->name().empty()) GTEST_SKIP() << "Xvfb cannot start, so no window can be shown: " << display_->why();
    std::filesystem::create_directories(temp_ / "bin");
    // A stand-in for xdg-open that writes down its arguments, one per line.
    writeFile(temp_ / "bin/xdg-open",
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$RECORD.tmp\"\n"
              "mv \"$RECORD.tmp\" \"$RECORD\"\n");
    // The script must be executable to be run through PATH. It writes to a temporary name and then
    // renames, so whoever sees $RECORD exist reads it complete.
    std::filesystem::permissions(temp_ / "bin/xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    environment_ = {
        {"DISPLAY", display_->name()},
        {"GDK_BACKEND", "x11"},
        {"WAYLAND_DISPLAY", ""},
        {"NO_AT_BRIDGE", "1"},
        {"DBUS_SESSION_BUS_ADDRESS", ""},
        {"GDK_SCALE", "1"},
        {"XDG_CONFIG_HOME", temp_ / "config"},
        {"XDG_STATE_HOME", temp_ / "state"},
        {"XDG_DATA_HOME", temp_ / "data"},
        {"STOWPAD_GROUP_CONTAINER", temp_ / "group"},
        {"RECORD", temp_ / "opened"},
        {"PATH", temp_ / "bin" + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
    };
  }

  // The snapshot directory: publish writes here, and the host is given the container above it in
  // STOWPAD_GROUP_CONTAINER.
  std::string shared() const { return temp_ / "group/MediumBox"; }

  // Three cards (a blue picture and two notes) and `moreNotes` small notes
  // settled in a medium widget's scene (25 cards or more make a pre-rendered
  // pile); with `presentation`, a green picture falls in at that moment.
  void publish(std::optional<double> presentation = std::nullopt, int moreNotes = 0) {
    // The pictures are written before the snapshot that names them, because a running widget may
    // read the snapshot as soon as it appears.
    std::filesystem::create_directories(shared() + "/Pictures");
    writePicture(shared() + "/Pictures/blue.png", 300, 200, 0.2, 0.4, 0.9);
    writePicture(shared() + "/Pictures/green.png", 300, 200, 0.2, 0.8, 0.3);
    WidgetMaterial note = material(1, "Boarding pass");
    WidgetMaterial blue = material(2, "Blue", "image");
    blue.image = "Pictures/blue.png";
    WidgetMaterial list = material(3, "Grocery list: milk, eggs, bread");
    std::vector<WidgetMaterial> materials{note, blue, list};
    WidgetSnapshot snapshot;
    snapshot.sceneWidth = 354;
    snapshot.sceneHeight = 160;
    snapshot.language = "en";
    // Notes are laid out ten to a row, 32 apart, with 45 between rows. For i = 13 the pose starts
    // with 30 + 3 * 32 = 126 and 25 + 45 = 70, has 0 as its fifth value and ends with 23. Material
    // numbers from 10 on do not clash with the 1 to 4 of the other cards.
    for (int i = 0; i < moreNotes; ++i) {
      const WidgetMaterial small = material(10 + i, "Note " + std::to_string(i));
      materials.push_back(small);
      snapshot.poses[small.id.string()] = {30.0 + (i % 10) * 32, 25.0 + (i / 10) * 45, 60, 40, 0.05 * (i % 3 - 1),
                                           10.0 + i};
    }
    snapshot.poses[note.id.string()] = {80, 50, 100, 60, 0.12, 1};
    snapshot.poses[blue.id.string()] = {180, 60, 120, 80, -0.08, 2};
    snapshot.poses[list.id.string()] = {290, 45, 100, 60, 0.05, 3};
    if (presentation) {
      WidgetMaterial green = material(4, "Green", "image");
      green.image = "Pictures/green.png";
      green.date = Timestamp{2000};
      materials.push_back(green);
      snapshot.poses[green.id.string()] = {230, 90, 110, 70, 0.2, 4};
      // fallingReplay is handed the poses, so green's has to be in the map by now.
      snapshot.replay = fallingReplay(snapshot.poses, {green.id.string()}, presentation);
    }
    // Copied after the last card was added; one pushed to the local vector later would be missing
    // from the snapshot.
    snapshot.materials = materials;
    snapshot.date = Timestamp::now();
    snapshot.write(shared());
  }

  std::unique_ptr<ShownWidget> show(std::vector<std::string> arguments = {},
                                    std::map<std::string, std::string> extra = {}) {
    // `extra` wins over the fixture's values, which lets a test raise GDK_SCALE to 2 for one
    // widget.
    std::map<std::string, std::string> environment = environment_;
    for (auto& [name, value] : extra) environment[name] = value;
    return std::make_unique<ShownWidget>(STOWPAD_WIDGET_HOST, arguments, environment);
  }

  // render's PNG of the first entry for a medium widget with `config`.
  std::string render(const std::string& config, const std::string& name) {
    const std::string out = temp_ / name;
    const Ran ran =
        runProgram({STOWPAD_WIDGET_HOST, "render", "--family", "medium", "--config", config, "--out", out}, environment_);
    // ASSERT cannot be used in a function that returns a value, so after a failure the path is
    // returned all the same.
    EXPECT_EQ(ran.status, 0) << ran.out;
    return out + "/entry-0.png";
  }

  std::unique_ptr<XvfbDisplay> display_;
  TempDir temp_;
  std::map<std::string, std::string> environment_;
};

// Compares a screenshot of the live window with the PNG render writes from the same snapshot and
// configuration. A widget ends with its loop pass, before the next snapshot is published.
TEST_F(LiveWidgetTest, WindowShowsWhatRenderPaintsAtTheWindowsScale) {
  struct Case {
    int cards;
    int scale;
    int tolerance;         // per channel, 0 to 255
    double allowedBeyond;  // share of compared pixels beyond the tolerance
    double allowedMean;    // mean channel difference
  };
  // At scale 2 the window holds render's pixels; at scale 1 it is painted
  // afresh at one pixel per point, so edges of text and cards differ a little
  // from render's 2x picture scaled down. 33 cards make a pre-rendered pile.
  const Case cases[] = {{3, 2, 1, 0.0, 0.01}, {3, 1, 48, 0.02, 2.0}, {33, 2, 1, 0.0, 0.01}, {33, 1, 48, 0.02, 2.0}};
  const std::string config = temp_ / "all.json";
  writeFile(config, R"({"scope":"all"})");
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.cards) + " cards at scale " + std::to_string(c.scale);
    SCOPED_TRACE(name);
    publish(std::nullopt, c.cards - 3);
    const std::string rendered = render(config, "render-" + std::to_string(c.cards));
    auto widget = show({"--config", config}, {{"GDK_SCALE", std::to_string(c.scale)}});
    const Json window = widget->waitForEvent("window");
    EXPECT_EQ(number(window, "scale"), c.scale);
    EXPECT_EQ(number(window, "width"), 364);
    EXPECT_EQ(number(window, "height"), 170);
    // A window that exists may still be unpainted, so the capture waits for this event.
    widget->waitForEvent("presented");
    const std::string shot = temp_ / "window.png";
    widget->capture(shot);

    std::string reference = rendered;
    // render's picture has 2 pixels per point, 728 x 340, and is halved to the 364 x 170 of the
    // unscaled window.
    if (c.scale == 1) {
      reference = temp_ / "render-1x.png";
      shrinkPng(Picture(rendered), 2, reference);
    }
    const Picture captured(shot);
    const Picture expected(reference);
    ASSERT_EQ(captured.width(), 364 * c.scale);
    ASSERT_EQ(captured.height(), 170 * c.scale);
    ASSERT_EQ(expected.width(), captured.width());
    const PixelDifference d = difference(captured, expected, c.tolerance);
    // Pixels where the reference is not opaque are skipped, so this makes sure that over 95 % took
    // part, about 58786 of 61880 at scale 1. It also catches unequal sizes, for which difference
    // compares nothing.
    EXPECT_GT(d.compared, static_cast<std::size_t>(0.95 * captured.width() * captured.height()));
    EXPECT_LE(static_cast<double>(d.beyond), c.allowedBeyond * static_cast<double>(d.compared))
        << d.beyond << " of " << d.compared << " pixels differ by more than " << c.tolerance << " (largest "
        << d.largest << ")";
    EXPECT_LE(d.meanChannel, c.allowedMean);
  }
}

TEST_F(LiveWidgetTest, WindowSitsOnTheDesktopWithoutDecorations) {
  publish();
  auto widget = show();
  widget->waitForEvent("presented");
  // Asking the X server through xprop shows the properties a window manager would see, independent
  // of what the host writes in its trace.
  const Ran properties = runProgram({"xprop", "-id", widget->window()}, environment_);
  ASSERT_EQ(properties.status, 0);
  EXPECT_NE(properties.out.find("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DESKTOP"), std::string::npos)
      << properties.out;
  for (const char* state : {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                            "_NET_WM_STATE_SKIP_PAGER"}) {
    EXPECT_NE(properties.out.find(state), std::string::npos) << state << "\n" << properties.out;
  }
  EXPECT_NE(properties.out.find("_NET_WM_NAME(UTF8_STRING) = \"Stowpad box\""), std::string::npos) << properties.out;
}

// Runs the same arrival with motion on, turned off by the option, and turned off by GTK's setting.
// The settled picture must match render in each case; what differs is the way there.
TEST_F(LiveWidgetTest, ArrivalChangesTheWindowAtItsDateWithFramesUnlessMotionIsReduced) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool desktopAnimationsOff;
    bool animated;
  };
  const Case cases[] = {
      {"animated", {}, false, true},
      {"--reduce-motion", {"--reduce-motion"}, false, false},
      {"desktop without animations", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one temporary directory, so settings left by an earlier pass are removed.
    // The file must be in place before the widget starts, since GTK reads it at startup.
    std::filesystem::remove_all(temp_ / "config/gtk-3.0");
    if (c.desktopAnimationsOff) writeFile(temp_ / "config/gtk-3.0/settings.ini", "[Settings]\ngtk-enable-animations=false\n");
    // Goes back to three cards, as an earlier pass leaves a snapshot with the green one.
    publish();
    auto widget = show(c.arguments, {{"GDK_SCALE", "2"}});
    widget->waitForEvent("presented");

    // The application publishes an arrival three seconds ahead.
    const double presentation = Timestamp::now().seconds + 3;
    // Taken before publishing, so what the new snapshot triggers lies at or after `mark`, while
    // the "presented" awaited above lies before it.
    const std::size_t mark = widget->seen();
    publish(presentation);
    widget->waitFor([](const Json& e) { return named(e, "timeline") && e.find("entries")->arrayValue()->size() == 2; },
                    std::chrono::seconds(10), mark);
    const Json before = widget->waitFor(
        [](const Json& e) { return named(e, "presented") && number(e, "entry") == 0; }, std::chrono::seconds(10), mark);
    // On a slow machine the 3 seconds could pass first and before.png would already show the card,
    // so the test stops here.
    ASSERT_LT(number(before, "at"), presentation) << "the arrival came before the box without it was shown";
    widget->capture(temp_ / "before.png");

    const Json switched = widget->waitFor(
        [](const Json& e) { return named(e, "entry") && number(e, "index") == 1; }, std::chrono::seconds(10), mark);
    EXPECT_GE(number(switched, "at"), presentation);
    EXPECT_LE(number(switched, "at"), presentation + 1.5);
    // The last frame painted: the transition's end, or the switch itself.
    double finalAt = number(switched, "at");
    if (c.animated) {
      const double duration = number(switched, "transition");
      EXPECT_GT(duration, 0.3);
      const Json settled = widget->waitForEvent("settled", mark);
      finalAt = number(settled, "at");
      // Read after "settled", so the transition's frames are in the list and can be checked
      // against the number reported.
      const std::vector<Json> frames = widget->eventsNamed("frame", mark);
      EXPECT_EQ(number(settled, "frames"), static_cast<double>(frames.size()));
      ASSERT_GE(frames.size(), 3u) << "frames painted during the transition";
      // Starting at -1 lets a first frame at 0 pass the strict increase. With a duration of 0.5,
      // frames at 0, 0.2 and 0.5 count one inside and end exactly on the duration.
      double last = -1;
      std::size_t inside = 0;
      for (const Json& frame : frames) {
        const double seconds = number(frame, "seconds");
        EXPECT_GT(seconds, last);
        last = seconds;
        if (seconds > 0 && seconds < duration) ++inside;
      }
      EXPECT_GE(inside, 1u);
      EXPECT_EQ(last, duration);
    } else {
      EXPECT_EQ(number(switched, "transition"), 0);
      EXPECT_TRUE(widget->eventsNamed("frame", mark).empty());
    }
    // Entry 1 may also be presented in the middle of the transition; requiring `at` >= finalAt
    // picks one no earlier than the last frame.
    widget->waitFor(
        [&](const Json& e) { return named(e, "presented") && number(e, "entry") == 1 && number(e, "at") >= finalAt; },
        std::chrono::seconds(10), mark);
    widget->capture(temp_ / "after.png");

    const Picture shotBefore(temp_ / "before.png");
    const Picture shotAfter(temp_ / "after.png");
    EXPECT_GT(difference(shotAfter, shotBefore, 8).beyond, 2000u) << "the green card came in";
    // Settled, the window shows what render paints of the box with the arrival.
    writeFile(temp_ / "defaults.json", "{}");
    // render runs after the arrival's date, so its first entry is expected to hold the green card.
    // The widget was shown at scale 2, so no shrinking is needed.
    const Picture rendered(render(temp_ / "defaults.json", "render-after"));
    const PixelDifference d = difference(shotAfter, rendered, 1);
    EXPECT_EQ(d.beyond, 0u) << "largest difference " << d.largest;
  }
}

TEST_F(LiveWidgetTest, ClickOpensTheWidgetUrlWithXdgOpen) {
  publish();
  auto widget = show();
  widget->waitForEvent("presented");
  ASSERT_EQ(widget->xdotool({"mousemove", "--window", widget->window(), "120", "100", "click", "1"}), 0);
  const Json opened = widget->waitForEvent("open");
  EXPECT_EQ(text(opened, "url"), "stowpad://open");
  // The script runs in a process of its own, so its file may come after the trace event; this
  // waits up to 500 x 20 ms, 10 seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(temp_ / "opened"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A single line shows that the URL was passed as the one argument.
  EXPECT_EQ(readFile(temp_ / "opened"), "stowpad://open\n");
}

TEST_F(LiveWidgetTest, ChangedConfigurationFileIsFollowed) {
  publish();
  const std::string config = temp_ / "widget.json";
  writeFile(config, R"({"scope":"all"})");
  auto widget = show({"--config", config}, {{"GDK_SCALE", "2"}});
  widget->waitForEvent("presented");
  widget->capture(temp_ / "before.png");

  // Replaced the way editors save: a new file moved over the old one.
  const std::size_t mark = widget->seen();
  // Both names lie in one directory, so the rename replaces the old file in a single step and the
  // host cannot read a half-written one.
  writeFile(temp_ / "widget.json.new", R"({"scope":"all","type":"image","favoritesOnly":false})");
  std::filesystem::rename(temp_ / "widget.json.new", config);
  widget->waitFor([](const Json& e) { return named(e, "timeline") && text(e, "reason") == "files"; },
                  std::chrono::seconds(10), mark);
  widget->waitForEvent("presented", mark);
  widget->capture(temp_ / "after.png");

  const Picture after(temp_ / "after.png");
  // With the type "image" the two notes drop out, which must show in more than 500 pixels.
  EXPECT_GT(difference(after, Picture(temp_ / "before.png"), 8).beyond, 500u);
  const PixelDifference d = difference(after, Picture(render(config, "render")), 1);
  EXPECT_EQ(d.beyond, 0u) << "largest difference " << d.largest;
}

TEST_F(LiveWidgetTest, EditWidgetShowsTheIntentAndSavesTheInstanceConfiguration) {
  publish();
  auto widget = show({"--instance", "desk"});
  widget->waitForEvent("presented");
  ASSERT_EQ(widget->xdotool({"mousemove", "--window", widget->window(), "150", "120", "click", "3"}), 0);
  const Json menu = widget->waitForEvent("menu");
  EXPECT_EQ(*menu.find("items"), parseJson(R"(["Edit Widget","Remove Widget","-","Small","Medium","Large"])"));
  // The first Down selects the first item, "Edit Widget", and Return activates it.
  ASSERT_EQ(widget->xdotool({"key", "Down", "Return"}), 0);

  const Json dialog = widget->waitForEvent("dialog");
  EXPECT_EQ(*dialog.find("contents"),
            parseJson(R"({"title":"Box display","parameters":[)"
                      R"({"name":"scope","title":"Scope","choices":["Today","All files"],"value":"today"},)"
                      R"({"name":"source","title":"Source","choices":["All sources","Copied content",)"
                      R"("Actively collected"],"value":"all"},)"
                      R"({"name":"type","title":"Types","choices":["All","Images","Screenshots","Video","Audio",)"
                      R"("Text","Links","Other files"],"value":"all"},)"
                      R"({"name":"favoritesOnly","title":"Favorites only","value":false}]})"));

  // Scope: the next choice ("All files"); favourites on; then Save.
  ASSERT_EQ(widget->xdotool({"search", "--sync", "--name", "Box display", "windowfocus", "--sync"}), 0);
  // Down moves scope from "Today" to "All files", three Tabs pass source and type to reach the
  // favorites box, space ticks it, and two more Tabs reach Save.
  ASSERT_EQ(widget->xdotool({"key", "Down", "Tab", "Tab", "Tab", "space", "Tab", "Tab", "Return"}), 0);
  const Json saved = widget->waitForEvent("saved");
  const std::string path = temp_ / "config/stowpad/widgets/desk.json";
  EXPECT_EQ(text(saved, "path"), path);
  // The whole file is compared, so the two settings left alone must be written as well.
  EXPECT_EQ(readFile(path), "{\"scope\":\"all\",\"source\":\"all\",\"type\":\"all\",\"favoritesOnly\":true}\n");
  widget->waitFor([](const Json& e) { return named(e, "timeline") && text(e, "reason") == "configuration"; });
}

TEST_F(LiveWidgetTest, PositionAndFamilyAreRememberedPerInstance) {
  publish();
  {
    auto widget = show({"--instance", "a"});
    widget->waitForEvent("presented");
    ASSERT_EQ(widget->xdotool({"windowmove", widget->window(), "200", "300"}), 0);
    widget->waitFor([](const Json& e) { return named(e, "moved") && number(e, "x") == 200 && number(e, "y") == 300; });
    // A drag moves the window and opens nothing.
    ASSERT_EQ(widget->xdotool({"mousemove", "--window", widget->window(), "100", "100", "mousedown", "1",
                               "mousemove_relative", "20", "15", "sleep", "0.2", "mousemove_relative", "20", "15",
                               "sleep", "0.2", "mouseup", "1"}),
              0);
    // The drag adds 20 and 15 twice: 200 + 40 = 240 and 300 + 30 = 330.
    widget->waitFor([](const Json& e) { return named(e, "moved") && number(e, "x") == 240 && number(e, "y") == 330; });
    ASSERT_EQ(widget->xdotool({"mousemove", "--window", widget->window(), "60", "120", "click", "3"}), 0);
    widget->waitForEvent("menu");
    // Three Downs reach "Small", because the separator after "Remove Widget" is passed over.
    ASSERT_EQ(widget->xdotool({"key", "Down", "Down", "Down", "Return"}), 0);
    EXPECT_EQ(text(widget->waitForEvent("family"), "family"), "small");
    EXPECT_TRUE(widget->eventsNamed("open").empty());
    widget->terminate();
    // A status of 0 means the host handled SIGTERM and exited in order; death by the signal would
    // come back as 143.
    EXPECT_EQ(widget->waitForExit(std::chrono::seconds(10)), 0);
  }
  // The first process has ended, so position and family have to come from what it stored.
  auto again = show({"--instance", "a"});
  const Json window = again->waitForEvent("window");
  EXPECT_EQ(number(window, "x"), 240);
  EXPECT_EQ(number(window, "y"), 330);
  EXPECT_EQ(number(window, "width"), 170);
  auto other = show({"--instance", "b"});
  const Json fresh = other->waitForEvent("window");
  // An instance with nothing stored starts 24 from the right and top edges: 1280 - 364 - 24 = 892
  // on the screen XvfbDisplay sets up.
  EXPECT_EQ(number(fresh, "x"), 1280 - 364 - 24);
  EXPECT_EQ(number(fresh, "y"), 24);
  EXPECT_EQ(number(fresh, "width"), 364);
}

TEST_F(LiveWidgetTest, RemoveWidgetEndsTheInstanceAndAutostartLeavesItAway) {
  publish();
  const std::string config = temp_ / "config/stowpad/widgets/gone.json";
  writeFile(config, R"({"scope":"all"})");
  {
    auto widget = show({"--instance", "gone"});
    widget->waitForEvent("presented");
    ASSERT_EQ(widget->xdotool({"mousemove", "--window", widget->window(), "150", "120", "click", "3"}), 0);
    widget->waitForEvent("menu");
    ASSERT_EQ(widget->xdotool({"key", "Down", "Down", "Return"}), 0);
    widget->waitForEvent("removed");
    EXPECT_EQ(widget->waitForExit(std::chrono::seconds(10)), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(config));
  // The configuration is gone, but the state file stays and records the removal.
  EXPECT_NE(readFile(temp_ / "state/stowpad/widgets/gone.json").find("\"removed\":true"), std::string::npos);

  // An autostart of a removed instance must end by itself without tracing a window. If it stayed
  // up, runProgram would give up after 30 seconds with status -1.
  const Ran autostarted =
      runProgram({STOWPAD_WIDGET_HOST, "show", "--trace", "--autostart", "--instance", "gone"}, environment_);
  EXPECT_EQ(autostarted.status, 0);
  EXPECT_EQ(autostarted.out.find("\"window\""), std::string::npos) << autostarted.out;

  // A start without --autostart brings the instance back and clears the mark from its state file.
  auto back = show({"--instance", "gone"});
  back->waitForEvent("presented");
  EXPECT_EQ(readFile(temp_ / "state/stowpad/widgets/gone.json").find("removed"), std::string::npos);
}

}  // namespace
}  // namespace stowpad::widget
