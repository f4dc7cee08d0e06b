// stowpadctl's trash, system-trash, delete, export, search and copy-library commands.
#include <filesystem>

#include <gtest/gtest.h>

#include "ctl/ctl_progress.hpp"
#include "ctl_runner.hpp"
#include "stowpad/platform/freedesktop_trash.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {
namespace {

using testing::readText;
using testing::TempDir;

// Exercises the commands that remove, copy out and find materials, on a library the constructor
// fills with three files. `ids` keeps their ids in the order they were added, and the tests pick
// materials by that position. ok() demands status 0, nothing on standard error and one line of
// JSON, so tests that expect a failure or a notice call ctl() and look at the outcome themselves.
// Since each command changes the library on disk, the tests open it anew to see the result. The
// progress text is checked at the end without running a command.
class StowpadctlTrashTest : public ::testing::Test {
 protected:
  StowpadctlTrashTest() {
    // Must come before the first ok() call, which hands this folder to runStowpadctl.
    std::filesystem::create_directories(scratch);
    // The order decides the positions: ids[0] is alpha.txt, ids[1] beta.txt and ids[2] gamma.png.
    for (const char* name : {"alpha.txt", "beta.txt", "gamma.png"}) {
      testing::writeText(dir / name, std::string("content of ") + name);
      ids.push_back(*ok({"add-file", dir / name, "--kind", "file"}).find("id")->stringValue());
    }
  }

  testing::CtlOutcome ctl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--library", root});
    return testing::runStowpadctl(arguments, scratch);
  }

  Json ok(std::vector<std::string> arguments) {
    const testing::CtlOutcome run = ctl(arguments);
    EXPECT_EQ(run.status, 0) << run.err << " from " << arguments.at(0);
    EXPECT_EQ(run.err, "") << "no progress line when standard error is no terminal";
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line";
    return parseJson(run.out);
  }

  std::vector<std::string> idsIn(const Json& answer) {
    std::vector<std::string> found;
    // Keeps the order of the answer, so comparing with a list checks the order of the results as
    // well.
    for (const Json& id : *answer.find("ids")->arrayValue()) found.push_back(*id.stringValue());
    return found;
  }

  TempDir dir;
  std::string root = dir / "library";
  std::string scratch = dir / "scratch";
  // Puts the freedesktop trash under this test's folder, where the system-trash test expects it,
  // instead of in the real one.
  testing::ScopedEnv dataHome{"XDG_DATA_HOME", (dir / "data").c_str()};
  std::vector<std::string> ids;
};

TEST_F(StowpadctlTrashTest, TrashFlagsAndSearch) {
  EXPECT_EQ(ok({"trash", "on", ids[0]}), Json::object());
  EXPECT_TRUE(Library(root, Library::Opening::existing).items()[0].trashed);
  EXPECT_EQ(ok({"trash", "off", ids[0]}), Json::object());
  EXPECT_FALSE(Library(root, Library::Opening::existing).items()[0].trashed);

  // Case is ignored. gamma.png holds the same words but is not found by them, so the content of a
  // .png is not searched; the next search finds it by name.
  EXPECT_EQ(idsIn(ok({"search", "CONTENT OF"})), (std::vector<std::string>{ids[0], ids[1]}));
  EXPECT_EQ(idsIn(ok({"search", "gamma"})), std::vector<std::string>{ids[2]});
  // Ids after the query limit the search to those materials.
  EXPECT_EQ(idsIn(ok({"search", "content", ids[1]})), std::vector<std::string>{ids[1]});
  // A blank query matches everything, whereas leaving the query out is a wrong command line with
  // status 2.
  EXPECT_EQ(idsIn(ok({"search", "  "})), ids);
  EXPECT_EQ(ctl({"search"}).status, 2);
  EXPECT_EQ(ctl({"trash", "maybe", ids[0]}).status, 2);
}

TEST_F(StowpadctlTrashTest, SystemTrashGoesToTheFreedesktopTrash) {
  const Json answer = ok({"system-trash", ids[0], ids[2]});
  EXPECT_EQ(answer.find("count")->integerValue(), 2);
  const std::string location = *answer.find("location")->stringValue();
  EXPECT_TRUE(location.starts_with(dir / "data/Trash/files/Stowpad-")) << location;
  // Both materials go into one trash folder, with a materials.json that describes them.
  EXPECT_EQ(decodeCaptures(readText(location + "/materials.json")).size(), 2u);
  EXPECT_EQ(Library(root, Library::Opening::existing).items().size(), 1u);
  // A file manager's restore brings the folder back into the library root.
  EXPECT_TRUE(fs::FreedesktopTrash::restore(location).starts_with(root + "/Stowpad-"));
}

TEST_F(StowpadctlTrashTest, DeleteAndExport) {
  const std::string out = dir / "out";
  std::filesystem::create_directories(out);
  // ids[0] is named twice but exported once, so the count is 2 and not 3.
  EXPECT_EQ(ok({"export", out, ids[0], ids[1], ids[0]}).find("count")->integerValue(), 2);
  EXPECT_EQ(readText(out + "/alpha.txt"), "content of alpha.txt");
  EXPECT_EQ(ok({"export", out, ids[0]}).find("count")->integerValue(), 1);
  // The first export's alpha.txt is still there, so the second copy takes a numbered name instead
  // of overwriting it.
  EXPECT_EQ(readText(out + "/alpha (2).txt"), "content of alpha.txt");

  EXPECT_EQ(ok({"delete", ids[1]}).find("count")->integerValue(), 1);
  const testing::CtlOutcome again = ctl({"delete", ids[1]});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "stowpadctl: delete: no material with id " + ids[1] + " (nothing was changed)\n");
  // Three materials less the one deleted; the refused second delete took nothing more.
  EXPECT_EQ(Library::readExisting(root).items().size(), 2u);

  const testing::CtlOutcome missing = ctl({"export", dir / "nowhere", ids[0]});
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(missing.err.empty());
}

TEST_F(StowpadctlTrashTest, CopyLibraryAnswersTheNewRootAndKeepsTheSelection) {
  // The folder "moved" does not exist yet, so the command has to create the parent too.
  const Json answer = ok({"copy-library", dir / "moved/library"});
  EXPECT_EQ(*answer.find("root")->stringValue(), dir / "moved/library");
  EXPECT_EQ(Library(dir / "moved/library", Library::Opening::existing).items(), Library(root, Library::Opening::existing).items());

  const testing::CtlOutcome inside = ctl({"copy-library", root + "/sub"});
  EXPECT_EQ(inside.status, 1);
  EXPECT_EQ(inside.err, "stowpadctl: copy-library: Choose a different folder outside the current library.\n");
  const testing::CtlOutcome exists = ctl({"copy-library", dir / "moved/library"});
  EXPECT_EQ(exists.err, "stowpadctl: copy-library: Destination already exists. Choose a new library folder.\n");
}

TEST_F(StowpadctlTrashTest, ExportRefusesAFolderInsideTheLibrary) {
  // This path lies outside the library by name but leads into it, so comparing the text of the
  // paths would not be enough to refuse it.
  std::filesystem::create_directory_symlink(root + "/Originals", dir / "into");
  const auto entriesOf = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) names.push_back(entry.path());
    // Directory iteration has no fixed order, so the names are sorted to make two listings
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = entriesOf(root);
  for (const std::string& to : {root, root + "/Originals", dir / "into"}) {
    SCOPED_TRACE(to);
    const testing::CtlOutcome run = ctl({"export", to, ids[0]});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "stowpadctl: export: Choose a different folder outside the current library.\n");
    EXPECT_EQ(entriesOf(root), before);
  }
}

// What an interrupted export or copy-library left beside its destination goes with the
// next run into the same folder, which names it on standard error; leftovers of other
// operations stay.
TEST_F(StowpadctlTrashTest, ARerunRemovesWhatAnInterruptedOneLeftAndSaysSo) {
  const std::string uuid = "0A1B2C3D-0000-4000-8000-00000000ABCD";
  const std::string out = dir / "out";
  // `parent` is the folder in which the command makes its temporary one: the destination itself
  // for export, but the folder above the new library for copy-library.
  const struct {
    std::vector<std::string> arguments;
    std::string parent;
    std::string leftover;
  } cases[] = {
      {{"export", out, ids[0]}, out, ".Stowpad-export-" + uuid},
      {{"copy-library", dir / "copies/library"}, dir / "copies", ".Stowpad-migration-" + uuid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leftover);
    const std::string leftover = c.parent + "/" + c.leftover;
    // Also creates `parent` and the folders below it, which export needs because it refuses a
    // destination that is not there.
    testing::writeText(leftover + "/part/of.bin", "half a copy");
    std::filesystem::create_symlink(dir / "alpha.txt", leftover + "/part/link");  // removed, never followed
    // Differs from the leftover only in lacking "export-" or "migration-", so a clean-up matching
    // just ".Stowpad-" would wrongly take it.
    const std::string other = c.parent + "/.Stowpad-" + uuid;  // a backup's, not this command's
    testing::writeText(other + "/kept", "kept");
    const testing::CtlOutcome run = ctl(c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(leftover)));
    EXPECT_NE(run.err.find("removed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(leftover), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(other), std::string::npos) << run.err;
    EXPECT_EQ(readText(other + "/kept"), "kept");
    // The link inside the leftover pointed here; intact content shows that only the link was
    // removed.
    EXPECT_EQ(readText(dir / "alpha.txt"), "content of alpha.txt");
  }
}

TEST(ProgressLineTest, DescribesFilesBytesAndRate) {
  const ctl::ProgressTotals done{3, 3 * 1024 * 1024};
  const ctl::ProgressTotals total{10, 10 * 1024 * 1024};
  // 3 MiB done in 2.0 seconds gives 1.5 MiB/s; the rate comes from the bytes done, not from the
  // total.
  EXPECT_EQ(ctl::ProgressLine::describe("export", done, total, 2.0),
            "export: 3/10 files, 3.0 MiB of 10.0 MiB, 1.5 MiB/s");
  // With no time elapsed the rate is shown as 0 B/s rather than being the result of a division by
  // zero. Amounts this small are written as whole bytes.
  EXPECT_EQ(ctl::ProgressLine::describe("copy", {}, {1, 500}, 0), "copy: 0/1 files, 0 B of 500 B, 0 B/s");
}

}  // namespace
}  // namespace stowpad
