// The capture queries, the command dispatch and the MCP server, against the
// fixture library in tests/data/library and golden transcripts in tests/data/mcp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <sstream>
#include <chrono>
#include <thread>

#include "stowpad/build_settings.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/agent/capture_agent.hpp"
#include "stowpad/platform/error.hpp"
#include "support/temp_dir.hpp"
#include "support/library_records.hpp"

namespace stowpad {
namespace {

namespace stdfs = std::filesystem;

// The fallback is a relative path, so without STOWPAD_TEST_DATA the tests must be started from the
// directory that contains tests/.
std::string dataDir() {
  const char* dir = std::getenv("STOWPAD_TEST_DATA");
  return dir != nullptr ? dir : "tests/data";
}

// Made absolute because normalized() looks for this path as plain text in the output, where a
// relative spelling would not match the paths the records print.
std::string fixtureRoot() { return fs::absolutePath(dataDir() + "/library"); }

// Replaces in place from left to right. `from` must not be empty: an empty string is found at
// every position and the loop would never end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, because `to` may contain `from`: turning "/" into
  // "\/" would otherwise find the same slash again and again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Output with the fixture's location replaced by {ROOT}, as it appears once escaped
// (capture records) and twice (records inside a tool's text).
std::string normalized(std::string output) {
  // For a root /a/b the single form is \/a\/b and the double form \\\/a\\\/b: escaping once more
  // doubles the backslash and escapes the slash again.
  std::string once = fixtureRoot();
  replaceAll(once, "/", "\\/");
  std::string twice = once;
  replaceAll(twice, "\\/", "\\\\\\/");
  // The double form goes first. With a root of one folder, /a, the single form \/a is the tail of
  // the double form \\\/a, and replacing it first would leave two stray backslashes before {ROOT}.
  replaceAll(output, twice, "{ROOT}");
  replaceAll(output, once, "{ROOT}");
  return output;
}

// What one run left behind. `out` has been through normalized(), `err` is kept as written, so a
// path in an error message would show the real fixture location.
struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the agent on in-memory streams, with `input` as the whole of standard input: a server
// session ends when that text is used up. The sentence passed as second argument is the one the
// usage text must end with.
RunResult run(const std::vector<std::string>& arguments, const std::string& input, const CaptureAgent::ReadLibrary& readLibrary) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = CaptureAgent::run(arguments, "STOWPAD_LIBRARY overrides the library directory.", readLibrary,
                                       {in, out, err});
  return {status, normalized(out.str()), err.str()};
}

// Builds a new Library object at each call and hands on the caller's caches, so reuse between
// calls can come only from those caches.
std::shared_ptr<const Library> openFixture(LibraryOpeningCaches* caches) {
  return std::make_shared<const Library>(Library(fixtureRoot(), Library::Opening::existing, caches));
}
// Opens a folder that is not there. Opening::existing makes that an error, which reaches the agent
// as an exception from its ReadLibrary callback.
std::shared_ptr<const Library> openMissing(LibraryOpeningCaches* caches) {
  return std::make_shared<const Library>(Library(fixtureRoot() + "/no-such-folder", Library::Opening::existing, caches));
}

// Each NAME.in is fed to a server as standard input and the normalized output is compared with
// NAME.out beside it. A new transcript needs only these two files; the stem "broken-library" is
// special, as it selects an opener that fails.
TEST(McpGoldenTest, TranscriptsMatch) {
  // With this variable set, whatever its value, the golden files are rewritten before they are
  // compared. The output comparison then holds by construction, while status and error stream are
  // still tested.
  const bool update = std::getenv("STOWPAD_UPDATE_GOLDEN") != nullptr;
  int cases = 0;
  for (const auto& entry : stdfs::directory_iterator(dataDir() + "/mcp")) {
    if (entry.path().extension() != ".in") continue;
    ++cases;
    const std::string name = entry.path().stem().string();
    // Both branches are wrapped in ReadLibrary, so that the choice has one type. Even the failing
    // library must leave status 0 and an empty error stream: over MCP the failure belongs in the
    // answers.
    const auto readLibrary = name == "broken-library" ? CaptureAgent::ReadLibrary(openMissing)
                                                      : CaptureAgent::ReadLibrary(openFixture);
    // The word after "mcp" must make no difference to the session.
    RunResult result = run({"mcp", "ignored"}, testing::readFile(entry.path().string()), readLibrary);
    // The transcripts hold the version of a build that sets none.
    const std::string configured = R"("version":")" + CaptureAgent::applicationVersion() + "\"";
    const std::string unset = R"("version":"development")";
    for (std::size_t at = result.out.find(configured); at != std::string::npos;
         at = result.out.find(configured, at + unset.size())) {
      // The next search starts behind the replacement, so the loop also ends when the configured
      // version already is "development" and the text is replaced by itself.
      result.out.replace(at, configured.size(), unset);
    }
    const std::string goldenPath = (entry.path().parent_path() / (name + ".out")).string();
    if (update) testing::writeFile(goldenPath, result.out);
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.err, "") << name;
    EXPECT_EQ(result.out, testing::readFile(goldenPath)) << "transcript " << name;
  }
  // A folder without .in files would skip every comparison above and pass; the count turns that
  // into a failure.
  EXPECT_GT(cases, 0) << "no transcripts found in " << dataDir();
}

// The first ping stands on the same line as the spaces before it. Leading spaces are valid JSON,
// so only the length can make that line fail, and its error carries a null id because request 1 is
// never parsed. The server must then find the next line's start and answer ping 2, although the
// input ends without a line break.
TEST(McpServerTest, SurvivesHugeLinesAndAnswersTheNext) {
  // 65 * 1,048,576 = 68,157,440 spaces.
  std::string input(65u << 20, ' ');  // longer than any request may be
  input += "{\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"method\":\"ping\"}";  // last line without terminator
  const RunResult result = run({"mcp"}, input, openFixture);
  EXPECT_EQ(result.out,
            "{\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"
            "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

// A library of two images, "alpha" and "beta", settled: timestamps are trusted only
// once they are two seconds old.
void saveAlphaAndBeta(const std::string& root) {
  // "alpha" becomes record 0 and "beta" record 1, the positions searchSession() takes. Both have
  // the date 1000, so an answer naming both lists them in this order.
  Library library(root);
  for (const char* name : {"alpha", "beta"}) {
    testing::records(library).push_back(Capture(name, "image", std::string(name) + ".png", std::nullopt, Timestamp{1000},
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  }
  library.save();
  // The 2200 ms leave 200 ms beyond those two seconds. With a younger file the server could not
  // rely on its timestamp, and the sessions would not exercise a library that is kept between
  // calls.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
}

// One server session of a search_captures call per word, through `readLibrary`,
// whose `changeAt`th opening first renames record `record` to `name`; the answer lines.
std::vector<std::string> searchSession(const std::string& root, const std::vector<std::string>& words, int changeAt,
                                       std::size_t record, const std::string& name) {
  // Counts openings, which match the calls one to one because the server asks for the library
  // afresh for every call.
  int calls = 0;
  // Captures by reference, which holds because the server runs and ends within this function.
  const CaptureAgent::ReadLibrary readLibrary = [&](LibraryOpeningCaches* caches) {
    // All requests lie in the input stream from the start, so the opening callback is the place to
    // slip a change between two of them: the answer before is finished, and this one has not seen
    // the library yet.
    if (++calls == changeAt) {
      // The change is made through a separate Library object and saved to disk, as another process
      // would do it; the server can learn of it only from the files.
      Library library(root);
      testing::records(library)[record].name = name;
      library.save();
    }
    // The session's caches are passed along, so this opening may reuse what an earlier call left,
    // which is what these tests put under strain.
    return Library::openShared(root, caches);
  };
  std::string input;
  int id = 0;
  for (const std::string& word : words) {
    // The word is pasted into the JSON unescaped, so it must hold no quote or backslash. The ids
    // count from 1 in the order of the words.
    input += R"({"id":)" + std::to_string(++id) +
             R"(,"method":"tools/call","params":{"name":"search_captures","arguments":{"query":")" + word + R"("}}})" "\n";
  }
  std::istringstream in(input);
  std::ostringstream out, err;
  CaptureAgent::run({"mcp"}, std::nullopt, readLibrary, {in, out, err});
  std::istringstream lines(out.str());
  // One slot per word: if the server writes fewer lines, the remaining answers stay empty and the
  // expectations on them fail.
  std::vector<std::string> answers(words.size());
  for (std::string& answer : answers) std::getline(lines, answer);
  return answers;
}

// The records travel as JSON text inside a JSON string, hence the backslash before each quote. The
// closing quote is part of the pattern, so "alpha" is not found in a record named "alphabet".
bool namesRecord(const std::string& answer, const std::string& name) {
  return answer.find(R"(\"name\":\")" + name + R"(\")") != std::string::npos;
}

TEST(McpServerTest, ASaveBetweenTwoCallsIsSeenByTheNextCall) {
  // The server keeps a library (and its answers) only while it provably has not
  // changed: a save of the same size, within the same second, must show at once.
  testing::TempDir dir;
  saveAlphaAndBeta(dir.path());
  // "ALPHA" has as many bytes as "alpha", so the file size gives nothing away. The word asked
  // stays the same, so a kept answer would fit it too, and it still finds the renamed record
  // because letter case does not count.
  const auto answers = searchSession(dir.path(), {"alpha", "alpha", "alpha"}, 3, 0, "ALPHA");
  EXPECT_TRUE(namesRecord(answers[0], "alpha")) << answers[0];
  // Compared from "result" on, since the ids before it differ (1 and 2).
  EXPECT_EQ(answers[1].substr(answers[1].find("result")), answers[0].substr(answers[0].find("result")));
  EXPECT_TRUE(namesRecord(answers[2], "ALPHA")) << answers[2];
  EXPECT_FALSE(namesRecord(answers[2], "alpha")) << answers[2];
}

// Each call asks a word not asked before, so no kept answer applies: the texts the
// server searches must be those of the library as it is now.
TEST(McpServerTest, NewWordsAfterASaveSearchTheSavedTexts) {
  testing::TempDir dir;
  saveAlphaAndBeta(dir.path());
  // Before the third call "beta" turns into "alphabet". "ALP" and "lph" are asked while only
  // "alpha" holds them; "ALPH" must then find both records.
  const auto answers = searchSession(dir.path(), {"ALP", "lph", "ALPH", "bet"}, 3, 1, "alphabet");
  EXPECT_TRUE(namesRecord(answers[0], "alpha") && !namesRecord(answers[0], "beta")) << answers[0];
  EXPECT_TRUE(namesRecord(answers[1], "alpha") && !namesRecord(answers[1], "beta")) << answers[1];
  EXPECT_TRUE(namesRecord(answers[2], "alpha") && namesRecord(answers[2], "alphabet")) << answers[2];
  // "bet" occurs in the old name "beta" as well, so finding a record proves little; the name in
  // the answer shows that the new text was searched.
  EXPECT_TRUE(namesRecord(answers[3], "alphabet") && !namesRecord(answers[3], "alpha")) << answers[3];
}

// Covers the rules for arguments: no command, an unknown one or one in capitals prints the usage
// to standard output with status 0; an id is matched without regard to letter case and words after
// it are ignored; a missing or trashed id gives status 1 and leaves standard output empty.
TEST(CommandLineTest, CommandsStreamsAndStatuses) {
  const std::string usage =
      "Stowpad: stowpad list | search <text> | get <id> | mcp\n"
      "Read-only local access. STOWPAD_LIBRARY overrides the library directory.\n";
  // Keys in sorted order and slashes escaped, with {ROOT} where run() has replaced the fixture's
  // location.
  const std::string recordOne =
      R"({"archived":false,"category":"file","date":"2023-03-08T20:26:40Z","favorite":false,"id":"A0000000-0000-4000-8000-000000000001","kind":"file","name":"Quarterly report.pdf","origin":"fileImport","path":"{ROOT}\/Originals\/A0000000-0000-4000-8000-000000000001.pdf","source":"manual"})";
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      {{}, usage, "", 0},
      {{"LIST"}, usage, "", 0},
      {{"help", "list"}, usage, "", 0},
      {{"get", "a0000000-0000-4000-8000-000000000001", "extra"}, recordOne + "\n", "", 0},
      {{"get"}, "", "Capture not found\n", 1},
      {{"get", "A0000000-0000-4000-8000-000000000004"}, "", "Capture not found\n", 1},  // trashed
      {{"search", "quarterly", "REPORT"}, "[" + recordOne + "]\n", "", 0},
      {{"list", "quarterly", "", "report"}, "[]\n", "", 0},  // joined with single spaces: "quarterly  report"
      {{"search", "nothing matches this"}, "[]\n", "", 0},
  };
  for (const auto& c : cases) {
    const RunResult result = run(c.arguments, "", openFixture);
    std::string label;
    // Each argument gets its own brackets, so an empty one stays visible as [] in a failure
    // message.
    for (const auto& a : c.arguments) label += "[" + a + "]";
    EXPECT_EQ(result.status, c.status) << label;
    EXPECT_EQ(result.out, c.out) << label;
    EXPECT_EQ(result.err, c.err) << label;
  }
}

TEST(CommandLineTest, ListAndSearchWithoutWordsAreTheSame) {
  const RunResult list = run({"list"}, "", openFixture);
  // Comparing the whole text covers the order and the number of records as well as their content.
  EXPECT_EQ(run({"search"}, "", openFixture).out, list.out);
  EXPECT_EQ(list.out.find("Deleted thing"), std::string::npos);
  EXPECT_NE(list.out.find("\"archived\":true"), std::string::npos);  // archived stay visible
}

// Standard output stays empty, so a program reading it never takes an error for an answer. The
// status is 1 here, unlike in an MCP session over the same missing library.
TEST(CommandLineTest, LibraryFailuresGoToStandardErrorOnly) {
  const RunResult result = run({"list"}, "", openMissing);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "The file \"library.json\" couldn't be opened because there is no such file.\n");
}

TEST(CommandLineTest, UsageAndMcpNeverOpenTheLibrary) {
  // Adds up over all runs below, so the expected value 0 covers the first three together, and 2 is
  // due to the last one alone.
  int opened = 0;
  const CaptureAgent::ReadLibrary counting = [&](LibraryOpeningCaches* caches) -> std::shared_ptr<const Library> {
    ++opened;
    return openFixture(caches);
  };
  run({}, "", counting);
  run({"unknown"}, "", counting);
  // These two methods describe the server and its tools, which needs no library.
  run({"mcp"}, R"({"id":1,"method":"initialize"})" "\n" R"({"id":2,"method":"tools/list"})" "\n", counting);
  EXPECT_EQ(opened, 0);
  // The calls name no tool and still count, so the library is opened before the tool name is
  // judged.
  run({"mcp"}, R"({"id":1,"method":"tools/call"})" "\n" R"({"id":2,"method":"tools/call"})" "\n", counting);
  EXPECT_EQ(opened, 2);  // afresh for every call
}

TEST(McpServerTest, StopsWithStatusOneWhenAnswersCannotBeWritten) {
  std::istringstream in(R"({"id":1,"method":"ping"})" "\n" R"({"id":2,"method":"ping"})" "\n");
  // A stream without a buffer starts out in the bad state, so the very first answer is lost.
  std::ostream out(nullptr);  // every write fails
  std::ostringstream err;
  EXPECT_EQ(CaptureAgent::run({"mcp"}, std::nullopt, openFixture, {in, out, err}), 1);
  EXPECT_EQ(err.str(), "");
  std::string unread;
  // The second request must still be in the stream: the server reads one line at a time and stops
  // after the first answer it fails to write.
  std::getline(in, unread);
  EXPECT_EQ(unread, R"({"id":2,"method":"ping"})") << "the server went on reading after its output failed";
  // Lines that ask for no answer are no reason to stop.
  std::istringstream notifications(R"({"method":"notifications/initialized"})" "\n");
  // Uses the same broken output. Nothing is written for a notification, so the session runs to the
  // end of its input and ends with status 0.
  EXPECT_EQ(CaptureAgent::run({"mcp"}, std::nullopt, openFixture, {notifications, out, err}), 0);
}

// A library of many captures in memory, for the query rules.
class QueryTest : public ::testing::Test {
 protected:
  // Declared before `library`, so the folder exists when the library is built on it and is removed
  // only after the library is gone.
  testing::TempDir dir;
  Library library{dir.path()};

  // Appends a capture in memory without saving. Change fields through the returned reference
  // before the next add(), which may move the records as their container grows.
  Capture& add(const std::string& name, double date, std::optional<std::string> text = std::nullopt) {
    testing::records(library).push_back(Capture(name, "image", name + ".png", std::move(text), Timestamp{date}, std::nullopt,
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    return testing::records(library).back();
  }

  // Takes a search answer: an array of objects that each have a string "name". Anything else
  // breaks the unchecked dereferences, so it must not be used on other answers.
  std::vector<std::string> names(const Json& records) {
    std::vector<std::string> result;
    for (const Json& r : *records.arrayValue()) result.push_back(*r.find("name")->stringValue());
    return result;
  }

  // Calls the tool directly on `library`, past the server and the command line, so errors arrive
  // as exceptions.
  std::vector<std::string> search(Json arguments) { return names(CaptureAgent::call("search_captures", arguments, library)); }
};

// The 50 places go to the two ties at date 1000 and then to 48 of the others, m119 down to m72
// (119 - 47). The ties were added last yet come first, in the order they were added.
TEST_F(QueryTest, ListsAtMostFiftyNewestFirstWithTiesInLibraryOrder) {
  for (int i = 0; i < 120; ++i) add("m" + std::to_string(i), i);
  add("tie-a", 1000);
  add("tie-b", 1000);
  const auto listed = search(Json::object());
  ASSERT_EQ(listed.size(), 50u);
  EXPECT_EQ(listed[0], "tie-a");
  EXPECT_EQ(listed[1], "tie-b");
  EXPECT_EQ(listed[2], "m119");
  EXPECT_EQ(listed[49], "m72");
}

// Numbers out of range are pulled to the nearest bound: limit 0 and -3 give 1, 1000 gives 200,
// offset -5 gives 0. 3.0 counts as the integer 3, while 2.5 and true are no integers and leave the
// default of 50. The largest unsigned 64-bit offset must lead past the end; wrapped to -1 it would
// be clamped to 0 and list from m249.
TEST_F(QueryTest, LimitAndOffsetAreClamped) {
  for (int i = 0; i < 250; ++i) add("m" + std::to_string(i), i);
  struct Case {
    Json arguments;
    std::size_t count;
    const char* first;
  } cases[] = {
      {Json(Json::Object{{"limit", 0}}), 1, "m249"},
      {Json(Json::Object{{"limit", -3}}), 1, "m249"},
      {Json(Json::Object{{"limit", 1000}}), 200, "m249"},
      {Json(Json::Object{{"limit", 3.0}}), 3, "m249"},
      {Json(Json::Object{{"limit", 2.5}}), 50, "m249"},
      {Json(Json::Object{{"limit", true}}), 50, "m249"},
      {Json(Json::Object{{"offset", -5}}), 50, "m249"},
      {Json(Json::Object{{"offset", 10}, {"limit", 2}}), 2, "m239"},
      {Json(Json::Object{{"offset", 249}}), 1, "m0"},
      {Json(Json::Object{{"offset", 250}}), 0, nullptr},
      {Json(Json::Object{{"offset", 18446744073709551615ULL}}), 0, nullptr},
  };
  for (const auto& c : cases) {
    const auto found = search(c.arguments);
    // Stops the test on a wrong count, so found[0] below is read only when the expected count is
    // not zero; rows expecting nothing carry a null `first`.
    ASSERT_EQ(found.size(), c.count) << writeJson(c.arguments, JsonKeyOrder::sorted);
    if (c.first != nullptr) {
      EXPECT_EQ(found[0], c.first) << writeJson(c.arguments, JsonKeyOrder::sorted);
    }
  }
}

TEST_F(QueryTest, WindowsFarDownTheListAreTheSameWhereverTheyLie) {
  // Dates in ties of three, in a scrambled order: windows near the top are gathered
  // from a few candidates, windows past the first few thousand by sorting them all.
  constexpr int kCount = 5000;
  // 7919 shares no factor with 5000, so the remainders run through 0 to 4999 once each, and the
  // integer division by 3 puts three neighbours on one date (the last date gets two). For i = 1:
  // 7919 % 5000 = 2919, and 2919 / 3 = 973. The largest product, 39,587,081, fits an int.
  const auto dateOf = [](int i) { return static_cast<double>(i * 7919 % kCount / 3); };
  for (int i = 0; i < kCount; ++i) add("m" + std::to_string(i), dateOf(i));
  std::vector<int> order(kCount);
  for (int i = 0; i < kCount; ++i) order[i] = i;
  // An independent answer to compare with. The sort must be stable: `order` starts in library
  // order, and that order has to survive among equal dates.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return dateOf(a) > dateOf(b); });
  std::vector<std::string> expected;  // newest first, ties in library order
  for (const int i : order) expected.push_back("m" + std::to_string(i));
  // The offsets surround 4096 from both sides: 3896 + 200 ends exactly there and 3897 + 200 one
  // past it, while 4095 to 4097 start around it. From 4900 on the list runs out before the limit:
  // 100 records, then 1, then none.
  for (const std::int64_t offset : {0, 1, 2, 3896, 3897, 4095, 4096, 4097, 4900, 4999, 5000}) {
    const auto found = search(Json(Json::Object{{"offset", offset}, {"limit", 200}}));
    // Both ends are held to kCount, since an iterator must not be moved past the end of
    // `expected`.
    const auto first = expected.begin() + std::min<std::int64_t>(offset, kCount);
    EXPECT_EQ(found, std::vector<std::string>(first, expected.begin() + std::min<std::int64_t>(offset + 200, kCount)))
        << "offset " << offset;
  }
}

TEST_F(QueryTest, TextQueryJoinsNameAndTextAndFollowsTheLocale) {
  // "o world" lies across the seam between the name "Hello Wor" and the text "ld again", so it is
  // found only if the two are joined with nothing in between.
  add("Hello Wor", 1, "ld again");
  add("CAFÉ", 2);
  add("cafe\u0301 bar", 3);  // e + combining acute: canonically equal to é
  add("resume", 4);
  add("İstanbul notes", 5);
  EXPECT_EQ(search(Json(Json::Object{{"query", "o world"}})), (std::vector<std::string>{"Hello Wor"}));
  // Either spelling of é is found, newest first: date 3 before date 2.
  EXPECT_EQ(search(Json(Json::Object{{"query", "café"}})), (std::vector<std::string>{"cafe\u0301 bar", "CAFÉ"}));
  EXPECT_EQ(search(Json(Json::Object{{"query", "RESUMÉ"}})), (std::vector<std::string>{}));  // accents count
  EXPECT_EQ(search(Json(Json::Object{{"query", "RESUME"}})), (std::vector<std::string>{"resume"}));
  // An empty query filters nothing, so all five captures come back.
  EXPECT_EQ(search(Json(Json::Object{{"query", ""}})).size(), 5u);
}

// The second and fourth rows ask the same word of the same text and differ only in the locale:
// Turkish folding turns "ISTANBUL" into "ıstanbul", which is not "istanbul", while root folding
// makes the two equal.
TEST(LocaleSearchTest, TurkishDottedCapitalI) {
  // Under Turkish rules "İ" folds to "i" and "I" to "ı"; under the root locale "I" folds to "i".
  const struct {
    const char* locale;
    const char* query;
    const char* text;
    bool found;
  } cases[] = {
      {"tr", "istanbul", "İstanbul", true},
      {"tr", "ISTANBUL", "istanbul", false},
      {"tr", "ıstanbul", "ISTANBUL", true},
      {"root", "ISTANBUL", "istanbul", true},
  };
  for (const auto& c : cases) {
    // Declared first in the loop body, so the locale is in place before the library is built and
    // outlasts the search.
    testing::ScopedEnv all("LC_ALL", c.locale);
    Capture capture(c.text, "image", "f.png", std::nullopt, Timestamp{1}, std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt);
    testing::TempDir dir;
    Library library(dir.path());
    testing::records(library).push_back(capture);
    const Json found = CaptureAgent::call("search_captures", Json(Json::Object{{"query", c.query}}), library);
    EXPECT_EQ(found.arrayValue()->size(), c.found ? 1u : 0u) << c.locale << " " << c.query << " in " << c.text;
  }
}

// "c" is trashed and must never appear, not even among favorites. "b" has no source, so it matches
// neither "manual" nor "automatic", and its URL text puts it in the category "link" although its
// kind is "text".
TEST_F(QueryTest, FiltersAndDates) {
  Capture& a = add("a", 100);
  a.source = CaptureSource::manual;
  a.favorite = true;
  Capture& b = add("b", 200);
  b.kind = "text";
  b.text = "https://example.com";
  Capture& c = add("c", 300);
  c.trashed = true;
  c.favorite = true;
  // "b" has exactly this date, which shows the bounds: `since` includes it, `until` leaves it out.
  // Filters of the wrong type, such as favoritesOnly 1 or until 5, are ignored, whereas a kind or
  // category in other letter case is a valid filter that matches nothing.
  const std::string at200 = Timestamp{200}.iso8601();
  struct Case {
    Json arguments;
    std::vector<std::string> names;
  } cases[] = {
      {Json(Json::Object{{"source", "manual"}}), {"a"}},
      {Json(Json::Object{{"source", "automatic"}}), {}},
      {Json(Json::Object{{"favoritesOnly", true}}), {"a"}},
      {Json(Json::Object{{"favoritesOnly", 1}}), {"b", "a"}},
      {Json(Json::Object{{"category", "link"}}), {"b"}},
      {Json(Json::Object{{"category", "Link"}}), {}},
      {Json(Json::Object{{"kind", "TEXT"}}), {}},
      {Json(Json::Object{{"since", at200}}), {"b"}},
      {Json(Json::Object{{"until", at200}}), {"a"}},
      {Json(Json::Object{{"since", "2001-01-01"}}), {"b", "a"}},
      {Json(Json::Object{{"until", 5}}), {"b", "a"}},
  };
  for (const auto& t : cases) EXPECT_EQ(search(t.arguments), t.names) << writeJson(t.arguments, JsonKeyOrder::sorted);
}

TEST_F(QueryTest, QueryErrors) {
  add("a", 1);
  // A missing id, an id that is no string and an unknown id all end in the same error, so a caller
  // need not tell them apart.
  const std::pair<std::string, Json> cases[] = {
      {"get_capture", Json::object()},
      {"get_capture", Json(Json::Object{{"id", 5}})},
      {"get_capture", Json(Json::Object{{"id", "nope"}})},
  };
  for (const auto& [name, arguments] : cases) {
    try {
      CaptureAgent::call(name, arguments, library);
      // Reached only if nothing was thrown; without it the test would pass when an error is
      // missing.
      ADD_FAILURE() << writeJson(arguments, JsonKeyOrder::sorted);
    } catch (const Error& error) {
      EXPECT_TRUE(error.is(ApplicationErrorCode::notFound));
      EXPECT_EQ(error.description(), "Capture not found");
    }
  }
  try {
    // Tool names are matched with their letter case, so the capital S makes this one unknown.
    CaptureAgent::call("Search_captures", Json::object(), library);
    ADD_FAILURE();
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(ApplicationErrorCode::badRequest));
    EXPECT_EQ(error.description(), "Unknown tool");
  }
}

TEST(AgentDataTest, WritesSortedCompactJsonOrNull) {
  EXPECT_EQ(CaptureAgent::data(Json(Json::Object{{"b", "x/y"}, {"a", Json(Json::Array{1, 2.5, nullptr})}})),
            R"({"a":[1,2.5,null],"b":"x\/y"})");
  EXPECT_EQ(CaptureAgent::data(Json("top")), "\"top\"");
  // JSON has no NaN, and a single one turns the whole document into null, not just its own
  // element.
  EXPECT_EQ(CaptureAgent::data(Json(Json::Array{std::nan("")})), "null");
  // An empty version constant reads as "development", the value that the golden transcripts hold.
  EXPECT_EQ(CaptureAgent::applicationVersion(), build::kShortVersion[0] != '\0' ? build::kShortVersion : "development");
}

}  // namespace
}  // namespace stowpad
