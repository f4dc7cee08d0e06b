// Filtering: the per-material test, the drawing order of a selection and the
// narrowing of a snapshot with its arrival recordings.

#include <gtest/gtest.h>

#include "snapshot/snapshot_test_support.hpp"
#include "stowpad/snapshot/widget_box_filter.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"

namespace stowpad {
namespace {

using testing::idNumber;
using testing::idText;
using testing::material;
using testing::pose;

// The defaults let a case name just the fields that matter to it; {} is an image that is neither
// favourite nor archived and has no source or origin. Designated initialisers must follow the
// order of declaration, so moving a field here breaks the tables below.
struct Kind {
  std::string category = "image";
  std::optional<std::string> source = std::nullopt;
  std::optional<std::string> origin = std::nullopt;
  bool favorite = false;
  bool archived = false;
};

// Id, name, date and size are the same for every kind, so a different result can come from these
// five fields alone.
WidgetMaterial materialOf(const Kind& kind) {
  WidgetMaterial result = material(1);
  result.category = kind.category;
  result.source = kind.source;
  result.origin = kind.origin;
  result.favorite = kind.favorite;
  result.archived = kind.archived;
  return result;
}

// Used for failure messages. An absent source or origin is shown as "-", which keeps it apart from
// an empty text.
std::string describe(const WidgetBoxFilter& f, const Kind& k) {
  return "filter(" + f.source + ", " + f.type + ", " + (f.favoritesOnly ? "favorites" : "any") + ", " + f.scope +
         ") material(" + k.category + ", source " + k.source.value_or("-") + ", origin " + k.origin.value_or("-") +
         (k.favorite ? ", favorite" : "") + (k.archived ? ", archived" : "") + ")";
}

TEST(WidgetBoxFilter, DefaultsShowTodaysMaterialsOfEveryKind) {
  const WidgetBoxFilter filter;
  EXPECT_EQ(filter, (WidgetBoxFilter{"all", "all", false, "today"}));
}

TEST(WidgetBoxFilter, MatchesScopeFavoritesSourceAndTypeInTurn) {
  // Despite its name, this filter has the default scope "today" and so drops archived materials;
  // allScope lets them through.
  const WidgetBoxFilter all;
  const WidgetBoxFilter allScope{"all", "all", false, "all"};
  const struct {
    WidgetBoxFilter filter;
    Kind kind;
    bool expected;
  } cases[] = {
      // Scope: anything but "all" drops archived materials; dates play no part.
      {all, {}, true},
      {all, {.archived = true}, false},
      {allScope, {.archived = true}, true},
      {{"all", "all", false, "week"}, {.archived = true}, false},
      {{"all", "all", false, "week"}, {}, true},
      // Favourites.
      {{"all", "all", true, "today"}, {}, false},
      {{"all", "all", true, "today"}, {.favorite = true}, true},
      // Source "manual": the source must be present and "manual".
      {{"manual", "all", false, "all"}, {.source = "manual"}, true},
      {{"manual", "all", false, "all"}, {}, false},
      {{"manual", "all", false, "all"}, {.source = "automatic", .origin = "clipboard"}, false},
      // Source "clipboard": origin "clipboard", or anything collected automatically.
      {{"clipboard", "all", false, "all"}, {.source = "manual", .origin = "clipboard"}, true},
      {{"clipboard", "all", false, "all"}, {.source = "automatic", .origin = "fileImport"}, true},
      {{"clipboard", "all", false, "all"}, {.source = "automatic"}, true},
      {{"clipboard", "all", false, "all"}, {}, false},
      {{"clipboard", "all", false, "all"}, {.source = "manual", .origin = "dragDrop"}, false},
      // Any other source matches nothing, whatever the material says.
      {{"automatic", "all", false, "all"}, {.source = "automatic"}, false},
      {{"Manual", "all", false, "all"}, {.source = "manual"}, false},
      {{"", "all", false, "all"}, {}, false},
      // Type: equality, and "image" also takes screenshots.
      {{"all", "image", false, "all"}, {.category = "image"}, true},
      {{"all", "image", false, "all"}, {.category = "screenshot"}, true},
      {{"all", "screenshot", false, "all"}, {.category = "image"}, false},
      {{"all", "screenshot", false, "all"}, {.category = "screenshot"}, true},
      {{"all", "video", false, "all"}, {.category = "audio"}, false},
      {{"all", "file", false, "all"}, {.category = "file"}, true},
      {{"all", "hologram", false, "all"}, {.category = "hologram"}, true},
      {{"all", "Image", false, "all"}, {.category = "image"}, false},
      // Every test must pass.
      {{"clipboard", "image", true, "all"}, {.category = "screenshot", .origin = "clipboard", .favorite = true}, true},
      {{"clipboard", "image", true, "today"},
       {.category = "screenshot", .origin = "clipboard", .favorite = true, .archived = true},
       false},
  };
  for (const auto& c : cases) {
    // The last two cases of the table describe the same favourite screenshot from the clipboard,
    // except that the second is archived and filtered by "today", which alone turns the result to
    // false.
    EXPECT_EQ(c.filter.matches(materialOf(c.kind)), c.expected) << describe(c.filter, c.kind);
  }
}

TEST(WidgetSnapshotSelection, SortsByDateThenIdTextWhateverTheFileOrder) {
  WidgetMaterial archived = material(5, 1);
  archived.archived = true;
  const std::vector<WidgetMaterial> materials{material(9, 30), material(4, 10), archived, material(0xABCDEF, 20),
                                              material(0x00AB00, 20), material(3, -5)};
  // Dates give the order 3 (-5), 4 (10), the two at 20, then 9 (30). The tie at 20 goes to the
  // smaller id text, so 0x00AB00 precedes 0xABCDEF. Material 5 is archived and falls to the
  // default scope.
  WidgetSnapshot snapshot(Timestamp{0}, "en", materials, {}, 0, 0, std::nullopt);
  const auto ids = [](const std::vector<WidgetMaterial>& list) {
    std::vector<std::string> result;
    for (const auto& m : list) result.push_back(m.id.string());
    return result;
  };
  const std::vector<std::string> expected{idText(3), idText(4), idText(0x00AB00), idText(0xABCDEF), idText(9)};
  EXPECT_EQ(ids(snapshot.selected(WidgetBoxFilter{})), expected);

  // Reversing also swaps the two materials with equal dates, so a sort by date alone that kept
  // ties in file order would fail here.
  std::reverse(snapshot.materials.begin(), snapshot.materials.end());
  EXPECT_EQ(ids(snapshot.selected(WidgetBoxFilter{})), expected);

  // Id text order is plain text order: upper-case letters after digits.
  snapshot.materials = {material(0x0A, 7), material(0x09, 7)};
  // The ids differ in their last character, and '9' comes before 'A' as text.
  EXPECT_EQ(ids(snapshot.selected(WidgetBoxFilter{})), (std::vector<std::string>{idText(0x09), idText(0x0A)}));
  EXPECT_TRUE(snapshot.selected(WidgetBoxFilter{"automatic", "all", false, "all"}).empty());
}

// A recording of `ids` arriving, each tracked in two frames, plus one card that is
// tracked but not arriving.
WidgetMotionReplay arrival(std::uint32_t recording, std::vector<std::uint32_t> ids) {
  // Card 999 stands in both frames at the same place and is never put in the arriving list.
  WidgetMotionFrame start{0, {{idText(999), pose(0, 0)}}};
  WidgetMotionFrame end{0.5, {{idText(999), pose(0, 0)}}};
  std::vector<std::string> arriving;
  for (const std::uint32_t id : ids) {
    // A repeated id is listed twice here but has a single pose per frame, since the poses are
    // keyed by id. The shrinking test below relies on this with {1, 2, 1}.
    arriving.push_back(idText(id));
    start.poses[idText(id)] = pose(id, 300);
    end.poses[idText(id)] = pose(id, 20);
  }
  // The recording's number also becomes its id, which lets the tests tell recordings apart by
  // number.
  WidgetMotionReplay replay(idNumber(recording), Timestamp{static_cast<double>(recording)}, {start, end});
  replay.presentationDate = Timestamp{recording + 0.5};
  replay.arrivingIDs = arriving;
  return replay;
}

std::vector<std::uint32_t> recordingNumbers(const std::vector<WidgetMotionReplay>& list) {
  std::vector<std::uint32_t> result;
  // idNumber() puts the lowest byte of the number last, so this gives back numbers up to 255, such
  // as 50.
  for (const auto& r : list) result.push_back(r.id.bytes()[15]);
  return result;
}

TEST(WidgetSnapshotFiltering, NarrowsMaterialsAndArrivals) {
  WidgetMaterial archivedOne = material(3, 3);
  // Archived material 3 stays among the materials when the scope is "all", yet a recording in
  // which nothing else arrives is still dropped. Arrivals are thus held to a stricter rule than
  // materials.
  archivedOne.archived = true;
  WidgetMaterial screenshot = material(2, 2);
  screenshot.category = "screenshot";
  WidgetMaterial text = material(4, 1);
  text.category = "text";
  // Materials in the application's order (not by date).
  const std::vector<WidgetMaterial> materials{text, material(1, 5), archivedOne, screenshot};

  // Keeps materials 1, 3 and 2 (a screenshot counts as an image) and drops text 4.
  const WidgetBoxFilter images{"all", "image", false, "all"};
  const WidgetBoxFilter everything{"all", "all", false, "all"};
  const WidgetBoxFilter nothing{"automatic", "all", false, "all"};

  // When the replay is dropped, the last preceding arrival that survives moves into its place and
  // leaves the list. With images, replay 50 shows text 4 and goes, so 41 becomes the replay and 40
  // remains before it. In the final case 41 and 50 both go, so 42 is taken.
  const struct {
    const char* name;
    WidgetBoxFilter filter;
    std::vector<WidgetMotionReplay> preceding;
    std::optional<WidgetMotionReplay> replay;
    std::vector<std::uint32_t> expectedPreceding;
    std::optional<std::uint32_t> expectedReplay;
  } cases[] = {
      {"nothing recorded", everything, {}, std::nullopt, {}, std::nullopt},
      {"the replay stays", everything, {}, arrival(50, {1}), {}, 50},
      {"an arrival of an archived material only is dropped", everything, {}, arrival(50, {3}), {}, std::nullopt},
      {"the replay is filtered out; the later preceding arrival takes its place", images,
       {arrival(40, {1}), arrival(41, {2})}, arrival(50, {4}), {40}, 41},
      {"a recording without arriving ids is dropped", everything,
       {[] { auto r = arrival(40, {1}); r.arrivingIDs.reset(); return r; }()}, arrival(50, {2}), {}, 50},
      {"a recording with an empty arriving list is dropped", everything,
       {[] { auto r = arrival(40, {1}); r.arrivingIDs->clear(); return r; }()}, std::nullopt, {}, std::nullopt},
      {"a filter that matches nothing", nothing, {arrival(40, {1})}, arrival(50, {2}), {}, std::nullopt},
      {"the order of the recordings is kept", everything, {arrival(40, {1}), arrival(41, {3}), arrival(42, {2})},
       arrival(50, {3}), {40}, 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetSnapshot snapshot(Timestamp{77}, "ja", materials, {{idText(4), pose(1, 1)}, {idText(8), pose(2, 2)}}, 300,
                            200, c.replay);
    // Without preceding arrivals the field is left as the constructor made it, so those cases also
    // check that filtering supplies a list.
    if (!c.preceding.empty()) snapshot.precedingArrivals = c.preceding;
    const WidgetSnapshot shown = snapshot.filtered(c.filter);

    // The expected list keeps the order of the input: filtering does not sort by date as
    // selected() does.
    std::vector<WidgetMaterial> expectedMaterials;
    for (const auto& m : materials) {
      if (c.filter.matches(m)) expectedMaterials.push_back(m);
    }
    EXPECT_EQ(shown.materials, expectedMaterials);
    ASSERT_TRUE(shown.precedingArrivals.has_value());  // an empty list, never absent
    EXPECT_EQ(recordingNumbers(*shown.precedingArrivals), c.expectedPreceding);
    EXPECT_EQ(shown.replay.has_value(), c.expectedReplay.has_value());
    // A mismatch in presence has already been reported above; this guard keeps it from also
    // reading an empty value.
    if (shown.replay && c.expectedReplay) {
      EXPECT_EQ(shown.replay->id, idNumber(*c.expectedReplay));
    }
    // Untouched fields: the poses keep entries of filtered-out materials.
    EXPECT_EQ(shown.poses, snapshot.poses);
    EXPECT_EQ(shown.date, snapshot.date);
    EXPECT_EQ(shown.language, snapshot.language);
    EXPECT_EQ(shown.sceneWidth, 300);
    EXPECT_EQ(shown.sceneHeight, 200);
    // The moving overload gives the same result.
    WidgetSnapshot moved = snapshot;
    // The moving overload may take the content of its object, so it is given a copy and the
    // original stays whole.
    EXPECT_EQ(std::move(moved).filtered(c.filter), shown);
  }
}

TEST(WidgetSnapshotFiltering, ShrinksARecordingToTheVisibleArrivingCards) {
  WidgetMaterial text = material(2);
  text.category = "text";
  WidgetMotionReplay replay = arrival(50, {1, 2, 1});
  WidgetSnapshot snapshot(Timestamp{0}, "en", {material(1), text}, {}, 300, 200, replay);
  // Material 2 is text and is hidden, which leaves {1, 1} of the arriving ids {1, 2, 1} and drops
  // the poses of 2 and 999 from both frames.
  const WidgetSnapshot shown = snapshot.filtered({"all", "image", false, "today"});

  ASSERT_TRUE(shown.replay.has_value());
  EXPECT_EQ(shown.replay->id, replay.id);
  EXPECT_EQ(shown.replay->createdAt, replay.createdAt);
  EXPECT_EQ(shown.replay->presentationDate, replay.presentationDate);
  // Duplicates stay; the other arriving card and the non-arriving tracked card go.
  EXPECT_EQ(*shown.replay->arrivingIDs, (std::vector<std::string>{idText(1), idText(1)}));
  ASSERT_EQ(shown.replay->frames.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(shown.replay->frames[i].time, replay.frames[i].time);
    // The remaining pose must equal the recorded one, so the card still travels from (1, 300) to
    // (1, 20) over the same times.
    EXPECT_EQ(shown.replay->frames[i].poses, (WidgetPoseMap{{idText(1), replay.frames[i].poses.at(idText(1))}}));
  }

  // When every arriving card stays, the recording stays whole, tracked cards included.
  const WidgetSnapshot all = snapshot.filtered({"all", "all", false, "today"});
  // Card 999 matches no material in the snapshot, yet it stays here: tracked cards are cut away
  // just when some arriving card is hidden.
  EXPECT_EQ(all.replay, replay);
}

TEST(WidgetSnapshotFiltering, ArrivingIdsCompareAsExactText) {
  WidgetMotionReplay replay = arrival(50, {0xAB});
  std::string lower = idText(0xAB);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // One id differs in case and the other by a trailing space, so neither names material 0xAB. The
  // frames still hold a pose under its exact id, but the arriving list decides, and the recording
  // is dropped.
  replay.arrivingIDs = std::vector<std::string>{lower, idText(0xAB) + " "};
  const WidgetSnapshot snapshot(Timestamp{0}, "en", {material(0xAB)}, {}, 300, 200, replay);
  EXPECT_FALSE(snapshot.filtered(WidgetBoxFilter{}).replay.has_value());
}

}  // namespace
}  // namespace stowpad
