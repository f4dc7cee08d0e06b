/*
 * Checks how raw widget settings become a filter, and how the provider turns that filter and a
 * published snapshot into dated timeline entries. The arrival tests publish a two-card snapshot
 * whose second card comes in by a replay, then ask for a timeline; the replay's presentation time,
 * set against the fixture's clock, decides between one entry and a before/after pair. Publishing
 * has to come before the request, because the provider reaches the snapshot through the fixture's
 * environment. The replay tests skip the provider, fill an entry by hand and ask which recording,
 * if any, a card may play.
 */
#include <gtest/gtest.h>

#include "box_configuration.hpp"
#include "box_provider.hpp"
#include "widget_fixtures.hpp"

namespace stowpad::widget {
namespace {

using namespace testing;

// Keeps a copy of every line, since the string_view it is handed need not outlive the call. A test
// flips `enabled` between requests to see whether the provider asks before it logs.
class RecordingSink final : public LogSink {
 public:
  bool enabled = true;
  std::vector<std::string> lines;
  bool informationEnabled() const noexcept override { return enabled; }
  void information(std::string_view line) noexcept override { lines.emplace_back(line); }
};

TEST(BoxConfigurationTest, FreshWidgetYieldsDefaultFilter) {
  const WidgetBoxFilter filter = BoxConfiguration{}.filter();
  EXPECT_EQ(filter.source, "all");
  EXPECT_EQ(filter.type, "all");
  EXPECT_FALSE(filter.favoritesOnly);
  EXPECT_EQ(filter.scope, "today");
}

TEST(BoxConfigurationTest, MapsChoicesToFilterTexts) {
  // The arguments are scope, source, type and favorites. The last is an integer so that it can
  // also say "not set": 1 is true, and -1 leaves the default.
  const auto filter = BoxConfiguration::fromRawValues("all", "clipboard", "file", 1).filter();
  EXPECT_EQ(filter.scope, "all");
  EXPECT_EQ(filter.source, "clipboard");
  EXPECT_EQ(filter.type, "file");
  EXPECT_TRUE(filter.favoritesOnly);
  EXPECT_EQ(BoxConfiguration::fromRawValues(nullptr, "manual", "image", -1).filter().source, "manual");
}

TEST(BoxConfigurationTest, InvalidOrMissingValuesFallBackToDefaults) {
  // Matching is exact, so "IMAGE" is no type. "automatic" is refused as a choice here, although a
  // material may carry it as its source, as the filtered arrival below does.
  EXPECT_EQ(BoxConfiguration::fromRawValues("yesterday", "automatic", "IMAGE", -1), BoxConfiguration{});
  EXPECT_EQ(BoxConfiguration::fromRawValues(nullptr, nullptr, nullptr, -1), BoxConfiguration{});
}

TEST(BoxConfigurationTest, CasesKeepDeclarationOrder) {
  // ASSERT rather than EXPECT: with fewer than eight cases the index 7 below would read past the
  // end.
  ASSERT_EQ(BoxWidgetType::cases.size(), 8u);
  EXPECT_EQ(BoxWidgetType::cases[7].rawValue, "file");
  EXPECT_EQ(BoxWidgetType::cases[7].title, "Other files");
  EXPECT_EQ(BoxWidgetSource::cases[1].title, "Copied content");
  EXPECT_EQ(BoxWidgetScope::cases[1].title, "All files");
}

TEST(BoxProviderTest, NoSnapshotGivesFallbackEntryAndReloadAfter900Seconds) {
  ProviderFixture fixture(10000);
  const BoxTimeline timeline = BoxProvider::timeline(BoxConfiguration{}, {364, 170}, fixture.environment);
  ASSERT_EQ(timeline.entries.size(), 1u);
  EXPECT_EQ(timeline.entries[0].date.seconds, 10000);
  EXPECT_EQ(timeline.entries[0].snapshot.sceneWidth, 592);
  EXPECT_EQ(timeline.entries[0].snapshot.sceneHeight, 480);
  EXPECT_EQ(timeline.entries[0].snapshot.language, "en");
  // The reload date counts from the clock: 10000 + 900 = 10900.
  EXPECT_EQ(timeline.reloadAfter.seconds, 10900);
  EXPECT_EQ(timeline.entries[0].pile, nullptr);
}

TEST(BoxProviderTest, PlaceholderReadsNoFileAndUsesDefaultFilter) {
  // The date is the sole input. No environment is passed, so there is no snapshot location or
  // clock to consult.
  const BoxEntry entry = BoxProvider::placeholder(Timestamp{42});
  EXPECT_EQ(entry.date.seconds, 42);
  EXPECT_TRUE(entry.snapshot.materials.empty());
  EXPECT_EQ(entry.filter, WidgetBoxFilter{});
}

// Carries the two ids in text form, because that is how the pose maps are keyed.
struct ArrivalSetup {
  WidgetSnapshot snapshot;
  std::string arriving;
  std::string pushed;
};

// Builds card a, already lying there, and card b, which arrives. `presentation` is the moment the
// arrival is due, or nullopt for a replay without one; `arrivingSource` lets a test give b a
// source that its filter drops.
ArrivalSetup arrivalSnapshot(std::optional<double> presentation, std::string arrivingSource = "manual") {
  WidgetMaterial a = material(1);
  WidgetMaterial b = material(2);
  b.source = arrivingSource;
  WidgetPoseMap poses;
  poses[a.id.string()] = {100, 40, 100, 60, 0.1, 1};
  poses[b.id.string()] = {200, 40, 100, 60, -0.1, 2};
  WidgetSnapshot snapshot = snapshotOf({a, b});
  snapshot.poses = poses;
  snapshot.sceneWidth = 592;
  snapshot.sceneHeight = 480;
  WidgetMotionReplay replay = fallingReplay(poses, {b.id.string()}, presentation);
  // The pushed card starts elsewhere in the first frame.
  replay.frames.front().poses[a.id.string()] = {90, 40, 100, 60, 0.2, 1};
  // Stored after the first frame was edited, as the assignment copies the replay. Card a now
  // starts at x 90 in the recording and rests at x 100 in the snapshot, so a test can tell the two
  // states apart.
  snapshot.replay = replay;
  return {snapshot, b.id.string(), a.id.string()};
}

TEST(BoxProviderTest, FutureArrivalGivesBeforeAndAfterEntries) {
  ProviderFixture fixture(10000);
  // Due 30 seconds after the fixture's clock, so the timeline needs one entry for now and one for
  // 10030.
  const ArrivalSetup setup = arrivalSnapshot(10030);
  fixture.publish(setup.snapshot);
  const BoxTimeline timeline = BoxProvider::timeline(BoxConfiguration{}, {364, 170}, fixture.environment);
  ASSERT_EQ(timeline.entries.size(), 2u);
  const BoxEntry& before = timeline.entries[0];
  EXPECT_EQ(before.date.seconds, 10000);
  EXPECT_EQ(before.snapshot.materials.size(), 1u);
  EXPECT_FALSE(before.snapshot.poses.contains(setup.arriving));
  // The first entry must not carry the replay, or the arrival could play before its date.
  EXPECT_FALSE(before.snapshot.replay);
  // The card the arrival pushes aside is back where the recording started.
  EXPECT_EQ(before.snapshot.poses.at(setup.pushed).x, 90);
  EXPECT_EQ(timeline.entries[1].date.seconds, 10030);
  EXPECT_EQ(timeline.entries[1].snapshot.materials.size(), 2u);
  // Still 900 seconds after the request at 10000; counting from the second entry would give 10930.
  EXPECT_EQ(timeline.reloadAfter.seconds, 10900);
}

TEST(BoxProviderTest, ArrivalFilteredOutOrPastGivesOneEntry) {
  {
    ProviderFixture fixture(10000);
    fixture.publish(arrivalSnapshot(10030, "automatic").snapshot);
    // The arrival is still ahead at 10030, but b is "automatic" and the filter wants "manual".
    // With b filtered out there is nothing to wait for, hence no second entry.
    const auto configuration = BoxConfiguration::fromRawValues(nullptr, "manual", nullptr, -1);
    EXPECT_EQ(BoxProvider::timeline(configuration, {364, 170}, fixture.environment).entries.size(), 1u);
  }
  {
    ProviderFixture fixture(10000);
    fixture.publish(arrivalSnapshot(9990).snapshot);
    const BoxTimeline timeline = BoxProvider::timeline(BoxConfiguration{}, {364, 170}, fixture.environment);
    ASSERT_EQ(timeline.entries.size(), 1u);
    // An arrival already past does not pull the entry back to 9990; it is dated with the current
    // time.
    EXPECT_EQ(timeline.entries[0].date.seconds, 10000);
  }
  {
    ProviderFixture fixture(10000);
    fixture.publish(arrivalSnapshot(std::nullopt).snapshot);
    EXPECT_EQ(BoxProvider::timeline(BoxConfiguration{}, {364, 170}, fixture.environment).entries.size(), 1u);
  }
}

TEST(BoxProviderTest, PresentationPassedWhileRenderingDegradesToOneEntry) {
  ProviderFixture fixture;
  fixture.publish(arrivalSnapshot(10030).snapshot);
  int calls = 0;
  // The first two reads give 10000 and later ones 10031, so the arrival at 10030 is ahead when
  // work begins and past when it ends. The result depends on how often the provider reads the
  // clock: an added or dropped read can move the jump to another step.
  fixture.environment.clock = [&calls] { return Timestamp{calls++ < 2 ? 10000.0 : 10031.0}; };
  const BoxTimeline timeline = BoxProvider::timeline(BoxConfiguration{}, {364, 170}, fixture.environment);
  ASSERT_EQ(timeline.entries.size(), 1u);
  // The entry that survives is the one after the arrival, with both cards.
  EXPECT_EQ(timeline.entries[0].snapshot.materials.size(), 2u);
}

TEST(BoxProviderTest, LogsOneLinePerTimelineOnlyWhenEnabled) {
  ProviderFixture fixture;
  fixture.publish(arrivalSnapshot(std::nullopt).snapshot);
  RecordingSink sink;
  fixture.environment.log = &sink;
  BoxProvider::timeline(BoxConfiguration::fromRawValues("all", "clipboard", "image", 1), {364, 170},
                        fixture.environment);
  ASSERT_EQ(sink.lines.size(), 1u);
  // `count` is taken after filtering and `poses` is not: neither card passes clipboard, image and
  // favorites, yet both poses are counted. Without a build number the line shows "?".
  EXPECT_EQ(sink.lines[0],
            "Box timeline build=? scope=all source=clipboard type=image favorites=true count=0 poses=2");
  fixture.environment.buildNumber = "17";
  BoxProvider::timeline(BoxConfiguration{}, {364, 170}, fixture.environment);
  EXPECT_EQ(sink.lines[1], "Box timeline build=17 scope=today source=all type=all favorites=false count=2 poses=2");
  // Asking for a snapshot logs nothing even with the sink enabled. The final size check covers
  // this call and the disabled timeline after it.
  BoxProvider::snapshot(BoxConfiguration{}, {364, 170}, fixture.environment);
  sink.enabled = false;
  BoxProvider::timeline(BoxConfiguration{}, {364, 170}, fixture.environment);
  EXPECT_EQ(sink.lines.size(), 2u);
}

struct ReplayCase {
  const char* name;
  double lastOffset;  // distance of the last frame's centre from the snapshot pose
  double size;
  bool expected;
};

// The allowed gap grows with the card: 5 points pass and 7 fail at 10x10, while 20 pass and 22
// fail at 60x60.
TEST(BoxEntryReplayTest, EndMustMatchWithinTolerance) {
  const ReplayCase cases[] = {{"7 points at 10x10", 7, 10, false},
                              {"5 points at 10x10", 5, 10, true},
                              {"20 points at 60x60", 20, 60, true},
                              {"22 points at 60x60", 22, 60, false}};
  for (const ReplayCase& c : cases) {
    WidgetMaterial m = material(1);
    BoxEntry entry;
    entry.snapshot = snapshotOf({m});
    const std::string id = m.id.string();
    entry.snapshot.poses[id] = {100, 40, c.size, c.size, 0, 1};
    WidgetPoseMap end;
    // Shifted along x alone. In the last case the recording ends at 122 while the snapshot has the
    // card at 100, so playing it would end in a visible jump.
    end[id] = {100 + c.lastOffset, 40, c.size, c.size, 0, 1};
    entry.snapshot.replay = fallingReplay(end, {id}, std::nullopt);
    EXPECT_EQ(entry.replay(m) != nullptr, c.expected) << c.name;
  }
}

TEST(BoxEntryReplayTest, AbsentForArchivedOrStillCardsAndReplayWinsOverPreceding) {
  WidgetMaterial m = material(1);
  const std::string id = m.id.string();
  BoxEntry entry;
  entry.snapshot = snapshotOf({m});
  entry.snapshot.poses[id] = {100, 40, 100, 60, 0, 1};
  // Both frames hold the same poses, so nothing moves. Being listed as arriving is not enough to
  // give the card a replay.
  WidgetMotionReplay still(idNumber(500), Timestamp{1}, {{0, entry.snapshot.poses}, {0.5, entry.snapshot.poses}});
  still.arrivingIDs = std::vector<std::string>{id};
  entry.snapshot.replay = still;
  EXPECT_EQ(entry.replay(m), nullptr);

  WidgetMotionReplay moving = fallingReplay(entry.snapshot.poses, {id}, std::nullopt);
  WidgetMotionReplay older = moving;
  older.id = idNumber(501);
  WidgetMotionReplay oldest = moving;
  oldest.id = idNumber(502);
  // Later elements are newer. With the current replay reset below, the search must yield `older`,
  // the last element; the distinct ids show which recording was picked.
  entry.snapshot.precedingArrivals = std::vector<WidgetMotionReplay>{oldest, older};
  entry.snapshot.replay = moving;
  EXPECT_EQ(entry.replay(m)->id, moving.id);
  entry.snapshot.replay.reset();
  EXPECT_EQ(entry.replay(m)->id, older.id);
  // The preceding arrivals still match at this point, so the null result comes from the archived
  // flag alone.
  m.archived = true;
  EXPECT_EQ(entry.replay(m), nullptr);
}

}  // namespace
}  // namespace stowpad::widget
