// The host program end to end: real processes, real files, real PNGs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "stowpad/build_settings.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"
#include "widget_fixtures.hpp"

namespace stowpad::widget {
namespace {

using namespace testing;
using stowpad::testing::TempDir;
using stowpad::testing::writeFile;

// The outcome of one shell command: `out` holds standard output and standard error merged, and a
// status of -1 means it did not exit normally.
struct HostRun {
  int status = -1;
  std::string out;
};

// Makes the text one shell word. A quote inside closes the quoted part, adds an escaped quote and
// opens a new part, so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The command line goes through the shell. `environment` is a prefix of NAME=value assignments and
// `arguments` is inserted as it stands, so callers pass each path through quoted() first.
HostRun run(const std::string& arguments, const std::string& environment = "") {
  const std::string command = environment + " " + quoted(STOWPAD_WIDGET_HOST) + " " + arguments + " 2>&1";
  HostRun result;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
  // Called only after the output has been read to its end; a child still writing to a full pipe
  // would otherwise never finish.
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct PngSize {
  int width = 0;
  int height = 0;
};

// Cairo answers an unreadable file with an error surface whose size is 0 by 0, so a missing PNG
// shows up as a failed size comparison.
PngSize pngSize(const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  PngSize size{cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
  cairo_surface_destroy(surface);
  return size;
}

TEST(WidgetHostTest, DescribeShowsTheRegistration) {
  const HostRun result = run("describe");
  ASSERT_EQ(result.status, 0) << result.out;
  const Json registration = parseJson(result.out);
  EXPECT_EQ(*registration.find("kind")->stringValue(), "StowpadMediumBox");
  EXPECT_EQ(*registration.find("displayName")->stringValue(), "Stowpad box");
  EXPECT_EQ(*registration.find("description")->stringValue(),
            "A box of your materials. Add more boxes and choose a different display for each.");
  EXPECT_EQ(*registration.find("supportedFamilies"), parseJson(R"(["small","medium","large"])"));
  EXPECT_EQ(*registration.find("contentMarginsDisabled"), Json(true));
  const Json& configuration = *registration.find("configuration");
  EXPECT_EQ(*configuration.find("title")->stringValue(), "Box display");
  const Json::Array& parameters = *configuration.find("parameters")->arrayValue();
  // Fatal, because the checks below index the parameters up to 3.
  ASSERT_EQ(parameters.size(), 4u);
  EXPECT_EQ(*parameters[1].find("typeTitle")->stringValue(), "Source");
  // Compared as a whole array, so a new source, a changed title or another order of the cases
  // fails here.
  EXPECT_EQ(*parameters[1].find("cases"),
            parseJson(R"([{"rawValue":"all","title":"All sources"},{"rawValue":"clipboard","title":"Copied content"},)"
                      R"({"rawValue":"manual","title":"Actively collected"}])"));
  EXPECT_EQ(*parameters[2].find("typeTitle")->stringValue(), "Types");
  EXPECT_EQ(parameters[2].find("cases")->arrayValue()->size(), 8u);
  EXPECT_EQ(*parameters[0].find("default")->stringValue(), "today");
  EXPECT_EQ(*parameters[3].find("title")->stringValue(), "Favorites only");
  EXPECT_EQ(*parameters[3].find("default"), Json(false));
}

TEST(WidgetHostTest, RefusesPluginsWithWrongEntryPointOrVersion) {
  const HostRun missing = run("--plugin " + quoted(STOWPAD_BAD_ENTRY_PLUGIN) + " describe");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("no entry point stowpad_widget_entry_v1"), std::string::npos) << missing.out;
  const HostRun version = run("--plugin " + quoted(STOWPAD_BAD_VERSION_PLUGIN) + " describe");
  EXPECT_EQ(version.status, 1);
  // The plug-in registers STOWPAD_WIDGET_ABI_VERSION + 1, so the 2 expected here goes with a
  // header version of 1 and must move with it.
  EXPECT_NE(version.out.find("interface version is 2"), std::string::npos) << version.out;
  const HostRun absent = run("--plugin /nonexistent/plugin.so describe");
  EXPECT_EQ(absent.status, 1);
  EXPECT_NE(absent.out.find("cannot load widget plug-in"), std::string::npos);
}

TEST(WidgetHostTest, RenderWritesOnePngPerEntryAndTheTimeline) {
  TempDir temp;
  const std::string out = temp / "shots";
  // The group folder is never created, so the host renders without a snapshot: one entry, the
  // empty-box text and no arrival.
  const HostRun result = run("render --family small --now 2026-01-02T03:04:05Z --out " + quoted(out),
                         "STOWPAD_GROUP_CONTAINER=" + quoted(temp / "group"));
  ASSERT_EQ(result.status, 0) << result.out;
  const PngSize size = pngSize(out + "/entry-0.png");
  EXPECT_EQ(size.width, 340);
  EXPECT_EQ(size.height, 340);
  const Json timeline = parseJson(readAll(out + "/timeline.json"));
  const Json::Array& entries = *timeline.find("entries")->arrayValue();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(*entries[0].find("dateISO")->stringValue(), "2026-01-02T03:04:05Z");
  // With a fixed --now the dates are exact: the reload falls 15 minutes after 03:04:05.
  EXPECT_EQ(*timeline.find("reloadDateISO")->stringValue(), "2026-01-02T03:19:05Z");
  EXPECT_NE(readAll(out + "/timeline.json").find("No matching materials"), std::string::npos);
  EXPECT_TRUE(timeline.find("arrival")->isNull());
}

TEST(WidgetHostTest, RenderWithArrivalWritesAnimationFramesAndConfiguration) {
  TempDir temp;
  const std::string shared = temp / "group/MediumBox";
  std::filesystem::create_directories(shared + "/Pictures");
  writePicture(shared + "/Pictures/blue.png", 600, 400, 0, 0, 1);
  WidgetMaterial a = material(1, "Kept");
  WidgetMaterial b = material(2, "Blue", "image");
  b.image = "Pictures/blue.png";
  WidgetMaterial c = material(3, "Automatic");
  c.source = "automatic";
  WidgetSnapshot snapshot = snapshotOf({a, b, c});
  // A scene of 354 by 160 with a border of 5 on each side makes 364 by 170, and at two pixels per
  // unit the 728 by 340 checked below.
  snapshot.sceneWidth = 354;
  snapshot.sceneHeight = 160;
  snapshot.poses[a.id.string()] = {100, 40, 100, 60, 0.1, 1};
  snapshot.poses[b.id.string()] = {200, 50, 120, 80, -0.1, 2};
  snapshot.poses[c.id.string()] = {300, 40, 100, 60, 0, 3};
  const double now = Timestamp::parseIso8601("2026-01-02T03:04:05Z")->seconds;
  // The replay is dated 30 seconds after --now, which gives the timeline its second entry at
  // 03:04:35.
  snapshot.replay = fallingReplay(snapshot.poses, {b.id.string()}, now + 30);
  snapshot.write(shared);
  // Invalid values fall back to defaults; "manual" drops the automatic card.
  writeFile(temp / "config.json", R"({"scope":"someday","source":"manual","type":7})");

  const std::string out = temp / "shots";
  const HostRun result = run("render --family medium --config " + quoted(temp / "config.json") +
                             " --now 2026-01-02T03:04:05Z --log-stderr --out " + quoted(out),
                         "STOWPAD_GROUP_CONTAINER=" + quoted(temp / "group"));
  ASSERT_EQ(result.status, 0) << result.out;
  const std::string build = build::kBundleVersion[0] != '\0' ? build::kBundleVersion : "?";
  // The log line shows the values after the fallback: scope "someday" became today and type 7
  // became all. The count is 2 because the automatic card is filtered out, while all three poses
  // remain.
  EXPECT_NE(result.out.find("Box timeline build=" + build +
                            " scope=today source=manual type=all favorites=false count=2 poses=3"),
            std::string::npos)
      << result.out;
  const Json timeline = parseJson(readAll(out + "/timeline.json"));
  const Json::Array& entries = *timeline.find("entries")->arrayValue();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(*entries[1].find("dateISO")->stringValue(), "2026-01-02T03:04:35Z");
  EXPECT_EQ(pngSize(out + "/entry-1.png").width, 728);
  EXPECT_EQ(pngSize(out + "/entry-1.png").height, 340);
  const Json& arrival = *timeline.find("arrival");
  ASSERT_TRUE(arrival.isObject());
  const std::size_t frames = arrival.find("frames")->arrayValue()->size();
  EXPECT_GE(frames, 8u);
  EXPECT_EQ(*arrival.find("fps")->integerValue(), 60);
  EXPECT_TRUE(std::filesystem::exists(out + "/arrival-000.png"));
  // Frame numbers have three digits: with 8 frames the last file is arrival-007.png, with 12 it is
  // arrival-011.png. The padding here covers up to 100 frames.
  EXPECT_TRUE(std::filesystem::exists(out + "/arrival-" + std::string(frames - 1 < 10 ? "00" : "0") +
                                      std::to_string(frames - 1) + ".png"));

  // The blue picture sits at its place in the second entry.
  cairo_surface_t* png = cairo_image_surface_create_from_png((out + "/entry-1.png").c_str());
  // The pose places the picture at 200, 50 with y counted from the bottom of the scene, while PNG
  // rows count from the top. Hence column 2 * (5 + 200) = 410 and row 2 * (5 + 160 - 50) = 230.
  const std::uint32_t blue = pixel(png, 2 * (5 + 200), 2 * (5 + 160 - 50));
  cairo_surface_destroy(png);
  // Opaque pure blue in ARGB32, the colour the picture was written with.
  EXPECT_EQ(blue, 0xFF0000FFu);

  // Reduce motion: no frames.
  const HostRun still = run("render --family medium --reduce-motion --now 2026-01-02T03:04:05Z --out " +
                            quoted(temp / "still"),
                        "STOWPAD_GROUP_CONTAINER=" + quoted(temp / "group"));
  ASSERT_EQ(still.status, 0) << still.out;
  // This run has an output folder of its own; in the first one the frames written earlier would
  // still be there.
  EXPECT_FALSE(std::filesystem::exists(temp / "still/arrival-000.png"));
}

TEST(WidgetHostTest, OpenHandsTheUrlToXdgOpenAsAnArgument) {
  TempDir temp;
  const std::string bin = temp / "bin";
  std::filesystem::create_directories(bin);
  // A fake opener that records its arguments, one per line, and exits with 3, a status that shows
  // the host passes the opener's result on.
  writeFile(bin + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$RECORD\"\nexit 3\n");
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  // The fake's folder comes first in PATH so that it is found before an installed xdg-open. The
  // old PATH stays unquoted by quoted(), since the shell has to expand it.
  const HostRun result = run("open", "RECORD=" + quoted(temp / "args") + " PATH=" + quoted(bin) + ":\"$PATH\"");
  EXPECT_EQ(result.status, 3) << result.out;
  // Comparing the whole record proves that the URL arrived as the single argument.
  EXPECT_EQ(readAll(temp / "args"), "stowpad://open\n");
}

TEST(WidgetHostTest, ShowRefusesBadOptionsAndSaysWhenThereIsNoDisplay) {
  struct Case {
    const char* arguments;
    int status;
    const char* message;
  };
  // Status 2 is for a command line the host cannot accept, 1 for a valid request it cannot carry
  // out.
  const Case cases[] = {
      {"show --family huge", 2, "unknown family huge"},
      {"show --instance ../up", 2, "an instance name is"},
      {"show --config", 2, "option --config needs a value"},
      {"show --bounce", 2, "unknown option --bounce"},
#ifdef STOWPAD_WIDGET_HOST_SHOWS
      {"show", 1, "cannot open a display"},
#else
      {"show", 1, "built without GTK 3"},
#endif
  };
  TempDir temp;
  for (const Case& c : cases) {
    // Empty display variables keep the widget off the desktop of whoever runs the tests, and the
    // XDG folders in `temp` keep the run away from that user's own widget files.
    const HostRun result = run(c.arguments, "DISPLAY= WAYLAND_DISPLAY= GDK_BACKEND= XDG_STATE_HOME=" + quoted(temp / "state") +
                                                " XDG_CONFIG_HOME=" + quoted(temp / "config"));
    EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.out;
    EXPECT_NE(result.out.find(c.message), std::string::npos) << c.arguments << "\n" << result.out;
  }
}

#ifdef STOWPAD_WIDGET_HOST_SHOWS
// Without a published snapshot the widget's box is empty: show says why and how to
// publish one, and says nothing of it once a snapshot is there.
TEST(WidgetHostTest, ShowSaysWhenNoSnapshotWasPublished) {
  TempDir temp;
  const std::string environment = "DISPLAY= WAYLAND_DISPLAY= GDK_BACKEND= STOWPAD_GROUP_CONTAINER=" +
                                  quoted(temp / "group") + " XDG_STATE_HOME=" + quoted(temp / "state") +
                                  " XDG_CONFIG_HOME=" + quoted(temp / "config");
  const HostRun missing = run("show", environment);
  // The slash binds tighter than the plus, so the path is built first and then joined to the
  // message.
  EXPECT_NE(missing.out.find("no widget snapshot in \"" + temp / "group/MediumBox" + "\" yet"), std::string::npos)
      << missing.out;
  EXPECT_NE(missing.out.find("publish one with `stowpadctl snapshot`"), std::string::npos) << missing.out;

  // An empty snapshot is enough: the hint depends on whether one was published, not on the
  // materials in it.
  WidgetSnapshot(Timestamp{0}, "en", {}, {}, 592, 480, std::nullopt).write(temp / "group/MediumBox");
  const HostRun published = run("show", environment);
  EXPECT_EQ(published.out.find("no widget snapshot"), std::string::npos) << published.out;
  // Shows that the second run got as far as opening the display, so the hint is not missing merely
  // because the host stopped early.
  EXPECT_NE(published.out.find("cannot open a display"), std::string::npos) << published.out;
}
#endif

}  // namespace
}  // namespace stowpad::widget
