// Decoding the snapshot's JSON strictly: required keys, JSON types, nulls for
// optional fields, ids, and hostile or huge input that must simply give nothing.

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "snapshot/snapshot_test_support.hpp"
#include "stowpad/snapshot/widget_box_filter.hpp"
#include "stowpad/snapshot/widget_pile_layout.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"

namespace stowpad {
namespace {

using testing::idText;

// Spelt with digits only, so upper and lower case cannot differ. The base file uses this id for
// the material, the pose key, the arriving id and the card in the replay's frame.
const std::string kId1 = "00000000-0000-4000-8000-000000000001";

// A small valid file; the cases below edit one piece of it.
const std::string kBase =
    R"({"date":700000000.5,"language":"en",)"
    R"("materials":[{"id":"00000000-0000-4000-8000-000000000001","name":"N","category":"text","source":"manual",)"
    R"("origin":"clipboard","favorite":false,"archived":false,"date":12.5,"image":"","width":100,"height":80}],)"
    R"("poses":{"00000000-0000-4000-8000-000000000001":{"x":1,"y":2,"width":3,"height":4,"angle":0.5,"z":7}},)"
    R"("sceneWidth":300,"sceneHeight":200,)"
    R"("precedingArrivals":[],)"
    R"("replay":{"id":"00000000-0000-4000-8000-000000000009","createdAt":5,"presentationDate":6,)"
    R"("arrivingIDs":["00000000-0000-4000-8000-000000000001"],)"
    R"("frames":[{"time":0,"poses":{"00000000-0000-4000-8000-000000000001":{"x":1,"y":2,"width":3,"height":4,"angle":0,"z":1}}}]}})";

// Replaces only the first match, so the key order in kBase decides which piece an edit hits:
// "width":100 is the material's, and "x":1 belongs to the top-level pose, not to the one in the
// replay's frame, which comes later.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // An edit that matches nothing must not pass unnoticed, or a case would test the unedited file.
  // The message names the piece, which the out_of_range from replace at npos would not.
  if (at == std::string::npos) throw std::logic_error("no '" + from + "' in the base text");
  text.replace(at, from.size(), to);
  return text;
}

// Each case changes one piece of kBase, so a wrong outcome points at that piece alone. A readable
// case may also inspect the decoded value.
TEST(WidgetSnapshotDecoding, ReadsOrRejectsEachEdit) {
  using Check = std::function<void(const WidgetSnapshot&)>;
  // Stands in where there is nothing to inspect: unreadable cases never call it, and for some
  // readable ones decoding at all is the whole point.
  const Check nothingMore = [](const WidgetSnapshot&) {};
  const struct {
    const char* name;
    // An empty text means the base file is used as it is. Anything else must occur in kBase.
    std::string from;
    // For a readable case the result must still be balanced JSON. Replacing "replay":{ by
    // "replay":null,"ignored":{ leaves the old object in place as the value of an unknown key, so
    // its closing brace still fits.
    std::string to;
    bool readable;
    // Runs only on a decoded snapshot, so it may use the fields without testing for a failed read.
    Check check;
  } cases[] = {
      {"the base file", "", "", true,
       [](const WidgetSnapshot& s) {
         EXPECT_EQ(s.materials.size(), 1u);
         EXPECT_EQ(s.materials[0].source, "manual");
         // An empty list and an absent one are different results: [] must give a present, empty
         // vector, while null gives no value. The assertion also guards the dereference on the
         // next line.
         ASSERT_TRUE(s.precedingArrivals.has_value());
         EXPECT_TRUE(s.precedingArrivals->empty());
         // Leaves the lambda when there is no replay, since the next line reads through the
         // optional.
         ASSERT_TRUE(s.replay.has_value());
         EXPECT_EQ(s.replay->presentationDate, Timestamp{6});
       }},
      // Optional fields: missing or null mean absent.
      {"replay is null", R"("replay":{)", R"("replay":null,"ignored":{)", true,
       [](const WidgetSnapshot& s) { EXPECT_FALSE(s.replay.has_value()); }},
      {"preceding arrivals null", R"("precedingArrivals":[])", R"("precedingArrivals":null)", true,
       [](const WidgetSnapshot& s) { EXPECT_FALSE(s.precedingArrivals.has_value()); }},
      {"material without source and origin", R"("source":"manual","origin":"clipboard",)", "", true,
       [](const WidgetSnapshot& s) {
         // Absent must stay distinct from empty text, so the test is for no value rather than for
         // "".
         EXPECT_FALSE(s.materials[0].source.has_value());
         EXPECT_FALSE(s.materials[0].origin.has_value());
       }},
      {"source null", R"("source":"manual")", R"("source":null)", true,
       [](const WidgetSnapshot& s) { EXPECT_FALSE(s.materials[0].source.has_value()); }},
      {"presentation date null", R"("presentationDate":6)", R"("presentationDate":null)", true,
       [](const WidgetSnapshot& s) { EXPECT_FALSE(s.replay->presentationDate.has_value()); }},
      {"arriving ids missing", R"("arrivingIDs":["00000000-0000-4000-8000-000000000001"],)", "", true,
       [](const WidgetSnapshot& s) { EXPECT_FALSE(s.replay->arrivingIDs.has_value()); }},
      // Numbers: integers and fractions alike; unknown keys ignored anywhere.
      {"integral and exponent numbers", R"("sceneWidth":300)", R"("sceneWidth":3e2)", true,
       [](const WidgetSnapshot& s) { EXPECT_EQ(s.sceneWidth, 300); }},
      {"unknown keys at every level", R"("angle":0.5,)", R"("angle":0.5,"extra":[{"deep":[null,true]}],)", true,
       nothingMore},
      {"unknown top-level key", R"("language":"en",)", R"("language":"en","future":{"a":[1,2,{}]},)", true, nothingMore},
      {"a repeated key keeps its last value", R"("language":"en")", R"("language":"xx","language":"en")", true,
       [](const WidgetSnapshot& s) { EXPECT_EQ(s.language, "en"); }},
      // Ids: a UUID in either case; keys and arriving ids are kept as written.
      {"lower-case material id", R"("id":"00000000-0000-4000-8000-000000000001")",
       R"("id":"0000000a-0000-4000-8000-00000000000b")", true,
       [](const WidgetSnapshot& s) { EXPECT_EQ(s.materials[0].id.string(), "0000000A-0000-4000-8000-00000000000B"); }},
      {"lower-case map key read unchanged", R"("poses":{"00000000-0000-4000-8000-000000000001")",
       R"("poses":{"0000000a-0000-4000-8000-000000000001")", true,
       [](const WidgetSnapshot& s) { EXPECT_TRUE(s.poses.contains("0000000a-0000-4000-8000-000000000001")); }},
      {"arriving id of any text", R"("arrivingIDs":["00000000-0000-4000-8000-000000000001"])",
       R"("arrivingIDs":["x","\u00e9\/"])", true,
       [](const WidgetSnapshot& s) {
         EXPECT_EQ(*s.replay->arrivingIDs, (std::vector<std::string>{"x", "\xC3\xA9/"}));
       }},
      {"escaped keys", R"("language":"en")", R"("l\u0061nguage":"en")", true,
       [](const WidgetSnapshot& s) { EXPECT_EQ(s.language, "en"); }},
      {"escaped pose key and field", R"("poses":{"00000000-0000-4000-8000-000000000001":{"x":1)",
       R"("poses":{"\u00300000000-0000-4000-8000-000000000001":{"\u0078":1)", true,
       [](const WidgetSnapshot& s) { EXPECT_EQ(s.poses.at(kId1).x, 1); }},
      {"escaped id text", R"("id":"00000000-0000-4000-8000-000000000001")",
       R"("id":"00000000-0000-4000-8000-00000000000\u0031")", true,
       [](const WidgetSnapshot& s) { EXPECT_EQ(s.materials[0].id.string(), kId1); }},
      {"any category text", R"("category":"text")", R"("category":"hologram")", true,
       [](const WidgetSnapshot& s) { EXPECT_EQ(s.materials[0].category, "hologram"); }},
      {"white space around values", R"("sceneWidth":300,)", " \"sceneWidth\" :\n\t300 , ", true, nothingMore},
      // Unreadable: missing required keys.
      {"material without favorite", R"("favorite":false,)", "", false, nothingMore},
      {"material without image", R"("image":"",)", "", false, nothingMore},
      {"snapshot without language", R"("language":"en",)", "", false, nothingMore},
      {"snapshot without poses",
       R"("poses":{"00000000-0000-4000-8000-000000000001":{"x":1,"y":2,"width":3,"height":4,"angle":0.5,"z":7}},)", "",
       false, nothingMore},
      {"pose without z", R"("angle":0.5,"z":7)", R"("angle":0.5)", false, nothingMore},
      {"frame without time", R"({"time":0,"poses")", R"({"poses")", false, nothingMore},
      {"replay without frames", R"(,"frames":[)", R"(,"framez":[)", false, nothingMore},
      {"replay without id", R"("id":"00000000-0000-4000-8000-000000000009",)", "", false, nothingMore},
      // Unreadable: wrong JSON types, nulls for required fields, bad ids.
      {"date as an ISO 8601 text", R"("date":700000000.5)", R"("date":"2023-03-07T10:00:00Z")", false, nothingMore},
      {"favorite as a number", R"("favorite":false)", R"("favorite":0)", false, nothingMore},
      {"width as a text", R"("width":100)", R"("width":"100")", false, nothingMore},
      {"scene width null", R"("sceneWidth":300)", R"("sceneWidth":null)", false, nothingMore},
      {"x as true", R"("x":1)", R"("x":true)", false, nothingMore},
      {"materials as an object", R"("materials":[)", R"("materials":{"a":)", false, nothingMore},
      {"source as a number", R"("source":"manual")", R"("source":1)", false, nothingMore},
      {"arriving id as a number", R"(["00000000-0000-4000-8000-000000000001"])", "[1]", false, nothingMore},
      {"material id not a UUID", R"("id":"00000000-0000-4000-8000-000000000001")", R"("id":"00000000")", false,
       nothingMore},
      {"material id with a letter past F", R"("id":"00000000-0000-4000-8000-000000000001")",
       R"("id":"00000000-0000-4000-8000-00000000000G")", false, nothingMore},
      {"material id with a misplaced hyphen", R"("id":"00000000-0000-4000-8000-000000000001")",
       R"("id":"0000000-00000-4000-8000-000000000001")", false, nothingMore},
      {"replay id with braces", R"("id":"00000000-0000-4000-8000-000000000009")",
       R"("id":"{00000000-0000-4000-8000-000000000009}")", false, nothingMore},
      {"number out of range", R"("sceneWidth":300)", R"("sceneWidth":1e400)", false, nothingMore},
      // Unreadable: not JSON.
      {"trailing content", R"(]}})", R"(]}}x)", false, nothingMore},
      {"trailing comma", R"("sceneHeight":200,)", R"("sceneHeight":200,})", false, nothingMore},
      {"NaN literal", R"("sceneWidth":300)", R"("sceneWidth":NaN)", false, nothingMore},
      {"invalid UTF-8 in a name", R"("name":"N")", "\"name\":\"N\xC3\"", false, nothingMore},
      {"control character in a text", R"("name":"N")", "\"name\":\"N\x01\"", false, nothingMore},
      {"lone surrogate escape", R"("name":"N")", R"("name":"\ud800")", false, nothingMore},
  };
  for (const auto& c : cases) {
    // This runs before the trace below is set, so a piece that is not found is identified by the
    // exception's text and not by the case name.
    const std::string text = c.from.empty() ? kBase : replaced(kBase, c.from, c.to);
    SCOPED_TRACE(std::string(c.name) + ": " + text);
    const std::optional<WidgetSnapshot> decoded = WidgetSnapshot::decode(text);
    // A mismatch ends the whole test, and the cases after it do not run.
    ASSERT_EQ(decoded.has_value(), c.readable);
    // A failed ASSERT inside a check returns from that lambda only, so the loop still goes on to
    // the next case.
    if (decoded) c.check(*decoded);
  }
}

// Covers empty and blank text, JSON values that are not objects, an object without the required
// keys, a file cut off in the middle, and a byte order mark before an empty object.
TEST(WidgetSnapshotDecoding, RejectsTextsThatAreNoSnapshotObject) {
  for (const std::string text : {"", " ", "null", "[]", "{}", "\"snapshot\"", "{\"date\":1", "\xEF\xBB\xBF{}"}) {
    EXPECT_FALSE(WidgetSnapshot::decode(text).has_value()) << text;
  }
}

// Exercises every model operation on a decoded snapshot; none may crash.
void useEverything(const WidgetSnapshot& snapshot) {
  for (const WidgetBoxFilter& filter : {WidgetBoxFilter{}, WidgetBoxFilter{"clipboard", "image", true, "all"}}) {
    // Selection, layout and replay queries all work on this filtered copy. The encoding at the end
    // uses the snapshot as it was decoded, once and outside the loop.
    const WidgetSnapshot shown = snapshot.filtered(filter);
    const auto items = shown.selected(filter);
    (void)WidgetPileLayout::poses(items, shown, {338, 158});
    if (shown.replay) {
      (void)shown.replay->fallTiming();
      // The ids come from the pose map, not from the replay's frames, so damaged input can also
      // ask the replay about a card that none of its frames holds.
      for (const auto& [id, pose] : shown.poses) {
        (void)shown.replay->pose(id, 0.5);
        (void)shown.replay->transitionSamples(id);
        (void)shown.replay->visibleEntrance(id, 158, 0.5);
      }
    }
  }
  (void)snapshot.encoded();
}

TEST(WidgetSnapshotDecoding, HostileContentGivesNothingOrAUsableSnapshot) {
  // 4 << 20 is 4,194,304 characters.
  const std::string huge(4 << 20, 'a');
  const struct {
    const char* name;
    // Holds the finished file rather than a from and to pair.
    std::string text;
    // The value decides, not the length: a million sevens lie far above the largest double, about
    // 1.8e308, while 0.333… with a million digits simply rounds to a double near 1/3.
    bool readable;
  } cases[] = {
      {"nesting far deeper than allowed in an unknown key",
       replaced(kBase, R"("language":"en",)", R"("language":"en","x":)" + std::string(100000, '[')), false},
      {"deep but allowed nesting in an unknown key",
       replaced(kBase, R"("language":"en",)",
                R"("language":"en","x":)" + std::string(400, '[') + std::string(400, ']') + ","),
       true},
      {"a name of several megabytes", replaced(kBase, R"("name":"N")", "\"name\":\"" + huge + "\""), true},
      {"an integer of a million digits (out of range)",
       replaced(kBase, R"("width":100)", "\"width\":" + std::string(1000000, '7')), false},
      {"a fraction of a million digits",
       replaced(kBase, R"("width":100)", "\"width\":0." + std::string(1000000, '3')), true},
      {"an unterminated text", replaced(kBase, R"("name":"N")", "\"name\":\"" + huge), false},
      {"extreme coordinates", replaced(kBase, R"("x":1,"y":2,"width":3)", R"("x":1.7e308,"y":-1.7e308,"width":5e-324)"),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<WidgetSnapshot> decoded = WidgetSnapshot::decode(c.text);
    ASSERT_EQ(decoded.has_value(), c.readable);
    // Decoding is only half the test, as finite input can still overflow later. Scaling x =
    // 1.7e308 from a scene 300 wide to an area 338 wide gives about 1.9e308, which is past the
    // largest double.
    if (decoded) useEverything(*decoded);
  }
}

TEST(WidgetSnapshotDecoding, ManyEntriesAndRepeatedKeysStayReadable) {
  std::string poses = "{";
  // The id is i modulo 25000, so entries 25000 to 49999 go through the same ids again in the same
  // order. Both x and z hold i, which shows the entry a value came from.
  for (int i = 0; i < 50000; ++i) {
    // The comma goes before each entry but the first, because a trailing comma would make the file
    // unreadable.
    if (i > 0) poses += ',';
    // Every other key repeats an earlier one; the last value wins.
    poses += "\"" + idText(static_cast<std::uint32_t>(i % 25000)) + "\":{\"x\":" + std::to_string(i) +
             ",\"y\":0,\"width\":1,\"height\":1,\"angle\":0,\"z\":" + std::to_string(i) + "}";
  }
  poses += "}";
  // Swaps the whole top-level map. The replay keeps its own single frame and pose.
  const std::string text = replaced(kBase, R"("poses":{"00000000-0000-4000-8000-000000000001":{"x":1,"y":2,"width":3,"height":4,"angle":0.5,"z":7}})",
                                    "\"poses\":" + poses);
  const std::optional<WidgetSnapshot> decoded = WidgetSnapshot::decode(text);
  ASSERT_TRUE(decoded.has_value());
  // 50000 entries over 25000 distinct ids leave one pose per id.
  EXPECT_EQ(decoded->poses.size(), 25000u);
  // Id 7 is written by entry 7 and again by entry 7 + 25000 = 25007. Keeping the first value would
  // give 7 here.
  EXPECT_EQ(decoded->poses.at(idText(7)).x, 25007);
  useEverything(*decoded);
}

TEST(WidgetSnapshotDecoding, RandomlyDamagedFilesNeverCrashTheReader) {
  // A richer file: several materials, arrivals with frames.
  std::string text = kBase;
  // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
  std::mt19937 random(20240607);
  int readable = 0;
  for (int round = 0; round < 3000; ++round) {
    // Each round starts again from the whole file, so damage never builds up beyond that round's
    // one to four edits.
    std::string damaged = text;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // The remainder needs a text that is not empty, which the check at the end of this loop
      // keeps true for the next edit.
      const std::size_t at = random() % damaged.size();
      switch (random() % 4) {
        // Any byte from 0 to 255, so control characters and broken UTF-8 occur as well.
        case 0: damaged[at] = static_cast<char>(random() % 256); break;
        // Removes one to eight characters, or fewer where the text ends sooner.
        case 1: damaged.erase(at, 1 + random() % 8); break;
        // Copies 1 to 40 characters from elsewhere in the text, which can repeat keys or upset the
        // nesting. substr returns a separate string, so inserting into its source is well defined.
        case 2: damaged.insert(at, damaged.substr(random() % damaged.size(), 1 + random() % 40)); break;
        // The literal has 13 characters, the last two being a backslash and the letter n, so the
        // index runs from 0 to 12 and never reaches the terminating zero.
        default: damaged[at] = "{}[],:\"0-.e\\n"[random() % 13]; break;
      }
      if (damaged.empty()) damaged = "{";
    }
    // Stays outside the try block: bad input must come back as an empty optional, and an exception
    // thrown here fails the test.
    const std::optional<WidgetSnapshot> decoded = WidgetSnapshot::decode(damaged);
    if (decoded) {
      ++readable;
      // Catching here lets the failure message include the damaged text and lets the remaining
      // rounds run.
      try {
        useEverything(*decoded);
      } catch (const std::exception& error) {
        // Only encoding may refuse (never for decoded values); anything else is a fault.
        ADD_FAILURE() << error.what() << " for " << damaged;
      }
    }
  }
  // Damage in unknown places still reads sometimes; the loop must have exercised both paths.
  EXPECT_GT(readable, 0);
}

}  // namespace
}  // namespace stowpad
