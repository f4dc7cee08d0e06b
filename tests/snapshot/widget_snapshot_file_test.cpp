// The snapshot file: its exact JSON form, round trips, reading from a folder and
// atomic writing that leaves the old file in place on any failure.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "core/platform/fault_injection.hpp"
#include "snapshot/snapshot_test_support.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"

namespace stowpad {
namespace {

using testing::idNumber;
using testing::idText;
using testing::material;
using testing::pose;
using testing::TempDir;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty text
// instead of an error, so comparing with a non-empty text read earlier also fails when the file
// has vanished.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Directory iteration has no set order, so the names are sorted before they are compared. The
// tests compare the result with the single name snapshot.json, which also catches a temporary file
// left behind by a write.
std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A snapshot with every optional field present, and texts that need escaping.
WidgetSnapshot fullSnapshot() {
  WidgetMaterial first = material(1, 1.25, 100, 80.5);
  // The name mixes what JSON text has to handle: a slash, double quotes, a three-byte UTF-8
  // character and a line feed.
  first.name = "Notes/2024 \"draft\" \xE2\x9C\x93\n";
  first.category = "screenshot";
  first.source = "automatic";
  first.origin = "clipboard";
  first.favorite = true;
  first.image = "pictures/1.png";
  // These values have no exact binary form. Near 7.24e8 neighbouring doubles lie about 1.2e-7
  // apart, so the date literal is rounded to the nearest one, and the text must hold enough digits
  // to give back that same double.
  WidgetMaterial second = material(2, 724000000.123456789, 0.1, 1e-7);
  second.archived = true;
  second.source = "manual";
  second.origin = "fileImport";

  // Poses need not be plausible here: a negative x, a y of 1e300, zero sizes and a negative z have
  // to come back unchanged too.
  WidgetPoseMap poses{{idText(1), pose(10.5, 20.25, 40, 30, -0.1745, 3)}, {idText(2), pose(-5, 1e300, 0, 0, 3.14159, -2)}};
  WidgetMotionReplay earlier(idNumber(100), Timestamp{700000000.5},
                             {{0, {{idText(2), pose(1, 400)}}}, {0.25, {{idText(2), pose(1, 300)}}}});
  earlier.presentationDate = Timestamp{700000010};
  earlier.arrivingIDs = std::vector<std::string>{idText(2)};
  WidgetMotionReplay latest(idNumber(101), Timestamp{700000100.75},
                            {{0, {{idText(1), pose(1, 500)}, {idText(2), pose(2, 30)}}},
                             {1.0 / 3, {{idText(1), pose(1, 100, 40, 30, 0.2, 5)}}}});
  latest.presentationDate = Timestamp{-1.5};
  // The list holds plain texts. The repeated id and the entry that is no id must survive the round
  // trip in this order, so neither removing duplicates nor checking ids while decoding would pass.
  latest.arrivingIDs = std::vector<std::string>{idText(1), idText(1), "not an id"};

  WidgetSnapshot snapshot(Timestamp{724000001.0625}, "zh-Hans", {first, second}, poses, 360.5, 220, latest);
  // The constructor takes only the latest replay; earlier arrivals have to be assigned afterwards.
  snapshot.precedingArrivals = std::vector<WidgetMotionReplay>{earlier};
  return snapshot;
}

TEST(WidgetSnapshotFile, WritesTheExactCompactForm) {
  WidgetMaterial item = material(1, 1.25, 100, 80.5);
  item.name = "a/b \"q\"";
  item.source = "manual";
  item.origin = "clipboard";
  item.favorite = true;
  item.image = "pics/1.png";
  WidgetMotionReplay replay(idNumber(9), Timestamp{5}, {{0, {{idText(1), pose(1, 2, 3, 4, 0.5, 7)}}}});
  replay.presentationDate = Timestamp{6.5};
  replay.arrivingIDs = std::vector<std::string>{idText(1)};
  // The scene and the replay's frame use the same pose, so one expected pose text serves in both
  // places below.
  const WidgetSnapshot snapshot(Timestamp{700000000.5}, "en", {item}, {{idText(1), pose(1, 2, 3, 4, 0.5, 7)}}, 300,
                                200, replay);

  const std::string id1 = "\"00000000-0000-4000-8000-000000000001\"";
  // Whole numbers are written without a fraction: 1, not 1.0.
  const std::string poseText = R"({"x":1,"y":2,"width":3,"height":4,"angle":0.5,"z":7})";
  // The comparison is byte for byte, so it fixes the order of the keys, the absence of spaces, the
  // slash written as \/ and a false flag written out. The raw literals hold their backslashes
  // literally. No preceding arrivals are set, so no key for them stands between sceneHeight and
  // replay.
  const std::string expected =
      R"({"date":700000000.5,"language":"en","materials":[{"id":)" + id1 +
      R"(,"name":"a\/b \"q\"","category":"image","source":"manual","origin":"clipboard","favorite":true,)"
      R"("archived":false,"date":1.25,"image":"pics\/1.png","width":100,"height":80.5}],"poses":{)" +
      id1 + ":" + poseText + R"(},"sceneWidth":300,"sceneHeight":200,"replay":{"id":"00000000-0000-4000-8000-000000000009",)"
      R"("createdAt":5,"presentationDate":6.5,"arrivingIDs":[)" + id1 + R"(],"frames":[{"time":0,"poses":{)" + id1 +
      ":" + poseText + "}}]}}";
  EXPECT_EQ(snapshot.encoded(), expected);
}

TEST(WidgetSnapshotFile, RoundTripsWithEveryOptionalFieldPresent) {
  const WidgetSnapshot snapshot = fullSnapshot();
  const std::string text = snapshot.encoded();
  // The quotes and the colon belong to the search text, so only a key matches and not a value with
  // the same word.
  for (const char* key : {"\"precedingArrivals\":", "\"replay\":", "\"source\":", "\"origin\":",
                          "\"presentationDate\":", "\"arrivingIDs\":"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key;
  }
  EXPECT_EQ(text.find("null"), std::string::npos);

  const std::optional<WidgetSnapshot> decoded = WidgetSnapshot::decode(text);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, snapshot);  // doubles compare exactly: shortest round-trip text
  // Encoding the decoded value again must give the same bytes, which also checks what equality
  // can't show, such as the order of the keys.
  EXPECT_EQ(decoded->encoded(), text);

  TempDir folder;
  snapshot.write(folder.path());
  EXPECT_EQ(WidgetSnapshot::read(folder.path()), snapshot);
}

TEST(WidgetSnapshotFile, RoundTripsWithNoOptionalField) {
  WidgetSnapshot bare(Timestamp{0}, "en", {material(1), material(2)}, {}, 0, 0, std::nullopt);
  WidgetSnapshot bareReplay = bare;
  // A replay without frames is still a replay: its key must be written, which is why the second
  // case doesn't list it as absent.
  bareReplay.replay = WidgetMotionReplay(idNumber(7), Timestamp{3}, {});
  const struct {
    const char* name;
    WidgetSnapshot snapshot;
    std::vector<const char*> absentKeys;
  } cases[] = {
      {"no arrivals", bare, {"precedingArrivals", "replay", "source", "origin", "presentationDate", "arrivingIDs"}},
      {"a replay without its optional fields", bareReplay,
       {"precedingArrivals", "source", "origin", "presentationDate", "arrivingIDs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.snapshot.encoded();
    // The words are searched without quotes, so they may not occur in values either. The default
    // materials, named like "Material 1" with category "image", contain none of them.
    for (const char* key : c.absentKeys) EXPECT_EQ(text.find(key), std::string::npos) << key << " in " << text;
    const std::optional<WidgetSnapshot> decoded = WidgetSnapshot::decode(text);
    ASSERT_TRUE(decoded.has_value()) << text;
    EXPECT_EQ(*decoded, c.snapshot);
    // Absent fields must decode as absent, not as an empty list or an empty text.
    EXPECT_FALSE(decoded->precedingArrivals.has_value());
    EXPECT_FALSE(decoded->materials[0].source.has_value());
    EXPECT_FALSE(decoded->materials[0].origin.has_value());
    if (decoded->replay) {
      EXPECT_FALSE(decoded->replay->presentationDate.has_value());
      EXPECT_FALSE(decoded->replay->arrivingIDs.has_value());
    }
  }
}

TEST(WidgetSnapshotFile, ConstructorsLeaveTheRecorderFieldsAbsent) {
  const WidgetMotionReplay replay(idNumber(1), Timestamp{2}, {{0.5, {}}});
  EXPECT_FALSE(replay.presentationDate.has_value());
  EXPECT_FALSE(replay.arrivingIDs.has_value());
  EXPECT_EQ(WidgetMotionReplay::trackedCards, 24);
  const WidgetSnapshot snapshot(Timestamp{1}, "en", {}, {}, 1, 1, replay);
  EXPECT_FALSE(snapshot.precedingArrivals.has_value());
  EXPECT_EQ(snapshot.replay, replay);
  EXPECT_EQ(WidgetSnapshot::kind, "StowpadMediumBox");
}

TEST(WidgetSnapshotFile, ReadGivesNothingForEveryUnreadableFile) {
  const std::string valid = fullSnapshot().encoded();
  const struct {
    const char* name;
    // The ASSERT macros return from the function they stand in, so they need one that returns
    // void, as this type does.
    std::function<void(const std::string& folder)> prepare;
  } cases[] = {
      {"missing file", [](const std::string&) {}},
      {"empty file", [](const std::string& f) { writeText(f + "/snapshot.json", ""); }},
      {"truncated file",
       [&](const std::string& f) { writeText(f + "/snapshot.json", valid.substr(0, valid.size() / 2)); }},
      {"a folder in its place", [](const std::string& f) { std::filesystem::create_directory(f + "/snapshot.json"); }},
      {"a symbolic link to a valid file",
       [&](const std::string& f) {
         // The link's target holds a valid snapshot, so the link itself is the only reason to
         // refuse it.
         writeText(f + "/elsewhere.json", valid);
         std::filesystem::create_symlink(f + "/elsewhere.json", f + "/snapshot.json");
       }},
      {"a FIFO (must not hang)", [](const std::string& f) { ASSERT_EQ(::mkfifo((f + "/snapshot.json").c_str(), 0600), 0); }},
      {"larger than the bound",
       [](const std::string& f) {
         // Extending the file with ftruncate sets its size to one byte over the bound without
         // writing that much data.
         const int fd = ::open((f + "/snapshot.json").c_str(), O_WRONLY | O_CREAT, 0600);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(WidgetSnapshot::maximumFileSize) + 1), 0);
         ::close(fd);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, since the cases put different things under the same name.
    TempDir folder;
    c.prepare(folder.path());
    EXPECT_FALSE(WidgetSnapshot::read(folder.path()).has_value());
  }
  TempDir folder;
  EXPECT_FALSE(WidgetSnapshot::read(folder / "missing-folder").has_value());
  // Having no folder at all counts as having no snapshot, not as an error.
  EXPECT_FALSE(WidgetSnapshot::read(std::nullopt).has_value());
}

TEST(WidgetSnapshotFile, WriteCreatesMissingFoldersAndReplacesTheOldFile) {
  TempDir root;
  // Three levels are missing, so creating just the last folder would not be enough.
  const std::string folder = root / "group/deeper/MediumBox";
  WidgetSnapshot snapshot = fullSnapshot();
  snapshot.write(folder);
  ASSERT_EQ(WidgetSnapshot::read(folder), snapshot);

  snapshot.language = "de";
  // The second snapshot is shorter than the first. Writing over the old bytes without cutting the
  // file would leave a tail after the new text.
  snapshot.materials.pop_back();
  snapshot.write(folder);
  EXPECT_EQ(WidgetSnapshot::read(folder), snapshot);
  EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"snapshot.json"});
}

TEST(WidgetSnapshotFile, FailedEncodingLeavesTheOldFileInPlace) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    // Each function spoils one value of a full snapshot, at different depths. JSON has no NaN or
    // infinity, and \xC3 starts a two-byte UTF-8 character that never ends. Some of them reach
    // into the replay or the preceding arrivals, so the snapshot they get must have both.
    std::function<void(WidgetSnapshot&)> spoil;
  } cases[] = {
      {"date", [](WidgetSnapshot& s) { s.date.seconds = nan; }},
      {"scene height", [](WidgetSnapshot& s) { s.sceneHeight = -inf; }},
      {"material width", [](WidgetSnapshot& s) { s.materials[1].width = inf; }},
      {"material date", [](WidgetSnapshot& s) { s.materials[0].date.seconds = nan; }},
      {"pose z", [](WidgetSnapshot& s) { s.poses.begin()->second.z = nan; }},
      {"frame time", [](WidgetSnapshot& s) { s.replay->frames.back().time = inf; }},
      {"frame pose angle", [](WidgetSnapshot& s) { s.replay->frames[0].poses.begin()->second.angle = nan; }},
      {"presentation date", [](WidgetSnapshot& s) { s.precedingArrivals->at(0).presentationDate = Timestamp{nan}; }},
      {"text that is not UTF-8", [](WidgetSnapshot& s) { s.materials[0].name = "bad \xC3"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const WidgetSnapshot old = fullSnapshot();
    old.write(folder.path());
    const std::string before = readText(folder / "snapshot.json");

    WidgetSnapshot spoiled = old;
    c.spoil(spoiled);
    try {
      spoiled.write(folder.path());
      // ADD_FAILURE records the failure and goes on, so the checks of the folder below still run.
      ADD_FAILURE() << "write succeeded";
    } catch (const Error& error) {
      // The json domain shows that encoding failed, not a step of the file system.
      EXPECT_EQ(error.domain(), ErrorDomain::json);
    }
    EXPECT_EQ(readText(folder / "snapshot.json"), before);
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"snapshot.json"});
  }
}

// The hooks return an errno for one kind of operation and 0 for the others. The same errno must
// then appear in the error that write throws.
int failEveryRename(faults::Operation operation, void*) { return operation == faults::Operation::rename ? EIO : 0; }
int failEveryWrite(faults::Operation operation, void*) { return operation == faults::Operation::write ? ENOSPC : 0; }

TEST(WidgetSnapshotFile, FailedWriteLeavesTheOldFileInPlace) {
  const struct {
    const char* name;
    faults::Hook hook;
    int errnoValue;
  } cases[] = {{"rename fails", failEveryRename, EIO}, {"write fails", failEveryWrite, ENOSPC}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    // The old file must be written before the hook is installed, or this write would fail as well.
    fullSnapshot().write(folder.path());
    const std::string before = readText(folder / "snapshot.json");
    WidgetSnapshot changed = fullSnapshot();
    changed.language = "fr";

    faults::install(c.hook, nullptr);
    try {
      changed.write(folder.path());
      ADD_FAILURE() << "write succeeded";
    } catch (const Error& error) {
      EXPECT_TRUE(error.is(ErrorDomain::posix, c.errnoValue)) << error.description();
    }
    // This has to come before the next case, whose first write must succeed.
    faults::uninstall();
    EXPECT_EQ(readText(folder / "snapshot.json"), before);
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"snapshot.json"});
  }
}

TEST(WidgetSnapshotFile, WriteFailsWhenTheFolderCannotBeCreated) {
  TempDir root;
  writeText(root / "plain-file", "x");
  // A plain file stands where a parent folder is needed, so the folder can't be created. Only the
  // type of the error is checked, not its domain or code.
  EXPECT_THROW(fullSnapshot().write(root / "plain-file/MediumBox"), Error);
  // The file in the way must be neither removed nor replaced to make room for the folder.
  EXPECT_EQ(readText(root / "plain-file"), "x");
}

}  // namespace
}  // namespace stowpad
