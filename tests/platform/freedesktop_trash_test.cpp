// The freedesktop.org trash: files/ and info/NAME.trashinfo, and a restore that reads
// the info file as a file manager would.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/freedesktop_trash.hpp"
#include "support/fault_harness.hpp"
#include "support/temp_dir.hpp"

namespace stowpad::fs {
namespace {

using stowpad::testing::readText;
using stowpad::testing::TempDir;
using stowpad::testing::writeText;

// A file manager's reading of an info file: the lines of the [Trash Info] group.
std::map<std::string, std::string> parseInfo(const std::string& text) {
  // A repeated key keeps its last value, and a line without '=' is dropped. The map's size
  // therefore counts distinct keys, not lines.
  std::map<std::string, std::string> keys;
  std::istringstream lines(text);
  std::string line;
  // The group header must be the very first line. A wrong one is reported but reading goes on, so
  // the caller still gets the keys.
  std::getline(lines, line);
  EXPECT_EQ(line, "[Trash Info]");
  while (std::getline(lines, line)) {
    const auto equals = line.find('=');
    // The split is at the first '=', so a value may hold more of them: "Path=/a=b" gives the key
    // Path and the value /a=b.
    if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

// YYYY-MM-DDThh:mm:ss
bool isLocalDateTime(const std::string& text) {
  // A 'd' stands for any digit; every other character must appear as it is.
  const std::string pattern = "dddd-dd-ddTdd:dd:dd";
  // Equal lengths let the loop below use one index for both strings.
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast is needed because isdigit is undefined for negative values, which a plain char
    // holding a non-ASCII byte can have.
    if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i]) return false;
  }
  return true;
}

// Decodes without help from FreedesktopTrash::decodePath, so a mistake that encodePath and
// decodePath share would still show. Each '%' must have hex digits after it, as std::stoi throws
// when it finds none.
std::string percentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      // Steps to the second hex digit; the loop's own increment then moves past it.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Members are built in the order they are declared, and both trash and item are made from dir, so
// dir has to stay first. The trash folder starts out absent, which means the first move has to
// create it.
class FreedesktopTrashTest : public ::testing::Test {
 protected:
  TempDir dir;
  FreedesktopTrash trash{dir / "data/Trash"};
  // The name mixes a space, two-byte letters and a percent sign, so its path can't be written to
  // an info file unencoded.
  std::string item = dir / "Stowpad-1 été%";
};

TEST_F(FreedesktopTrashTest, AFolderRoundTripsThroughTheTrashAsAFileManagerRestoresIt) {
  writeText(item + "/materials.json", "[]");
  writeText(item + "/a.png", "png");
  const std::string location = trash.moveToTrash(item);
  EXPECT_EQ(location, dir / "data/Trash/files/Stowpad-1 été%");
  EXPECT_FALSE(std::filesystem::exists(item));
  EXPECT_EQ(readText(location + "/a.png"), "png");

  const std::string info = readText(dir / "data/Trash/info/Stowpad-1 été%.trashinfo");
  const auto keys = parseInfo(info);
  // Stops here and prints the whole info file when the count is wrong, before at() looks the keys
  // up.
  ASSERT_EQ(keys.size(), 2u) << info;
  // The space becomes %20, each é its two bytes %C3%A9, and the percent sign %25. The folder part
  // is expected unchanged, so the temporary path must hold only characters that encodePath leaves
  // alone.
  EXPECT_EQ(keys.at("Path"), dir.path() + "/Stowpad-1%20%C3%A9t%C3%A9%25");
  EXPECT_TRUE(isLocalDateTime(keys.at("DeletionDate"))) << keys.at("DeletionDate");

  // Restore by hand, from what the info file says.
  std::filesystem::rename(location, percentDecoded(keys.at("Path")));
  EXPECT_EQ(readText(item + "/materials.json"), "[]");
}

// An entry has to pass two tests, its original folder and the start of its name. "other" fails on
// the name and Stowpad-C on the folder, which leaves A and B.
TEST_F(FreedesktopTrashTest, FindsWhatCameFromAFolder) {
  writeText(dir / "library/Stowpad-A/materials.json", "[]");
  writeText(dir / "library/Stowpad-B", "b");
  writeText(dir / "library/other", "other");
  writeText(dir / "elsewhere/Stowpad-C", "c");
  const std::string a = trash.moveToTrash(dir / "library/Stowpad-A");
  const std::string b = trash.moveToTrash(dir / "library/Stowpad-B");
  trash.moveToTrash(dir / "library/other");
  trash.moveToTrash(dir / "elsewhere/Stowpad-C");
  std::vector<std::string> found = trash.trashedFrom(dir / "library", "Stowpad-");
  // The order of the results isn't part of the contract, so they are sorted before the comparison.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{a, b}));
  // A trash folder that doesn't exist gives an empty list, not an error.
  EXPECT_TRUE(FreedesktopTrash(dir / "no-trash").trashedFrom(dir / "library", "").empty());
}

TEST_F(FreedesktopTrashTest, FindsNothingThroughALink) {
  const std::string library = dir / "library";
  // Writes a well-formed info file that claims the name was trashed from the library. With the
  // info in order, only the link can be the reason an entry is left out.
  const auto plantInfo = [&](const std::string& trashRoot, const std::string& name) {
    writeText(trashRoot + "/info/" + name + ".trashinfo",
              "[Trash Info]\nPath=" + FreedesktopTrash::encodePath(library + "/" + name) +
                  "\nDeletionDate=2024-05-05T10:00:00\n");
  };
  writeText(dir / "elsewhere/folder/a.txt", "someone else's");
  std::filesystem::create_directories(library);
  writeText(library + "/Stowpad-A/materials.json", "[]");
  const std::string real = trash.moveToTrash(library + "/Stowpad-A");
  // An entry of files/ that is a link, with an info file naming the library.
  std::filesystem::create_directory_symlink(dir / "elsewhere/folder", dir / "data/Trash/files/Stowpad-B");
  plantInfo(dir / "data/Trash", "Stowpad-B");
  // The genuine entry is still found, so a planted link drops out alone and doesn't spoil the
  // search.
  EXPECT_EQ(trash.trashedFrom(library, "Stowpad-"), std::vector<std::string>{real});

  // A trash whose own folders are links is not looked into at all.
  const struct {
    // The part of the trash that is swapped for a link, relative to its root; the empty one is the
    // root itself.
    const char* linked;
  } cases[] = {{""}, {"/files"}, {"/info"}};
  for (const auto& c : cases) {
    const std::string other = dir / "other";
    // The previous case left a link and a moved folder behind, so each case starts from nothing.
    std::filesystem::remove_all(other);
    std::filesystem::create_directories(other + "/Trash/files");
    std::filesystem::create_directories(dir / "elsewhere/Stowpad-C");
    std::filesystem::rename(dir / "elsewhere/Stowpad-C", other + "/Trash/files/Stowpad-C");
    // This also creates info/, which the "/info" case needs to exist before it is renamed below.
    plantInfo(other + "/Trash", "Stowpad-C");
    const std::string linked = other + "/Trash" + c.linked;
    // The folder is moved aside and a link to it takes its place. Everything can still be reached
    // through the old path, so a refusal comes from the link and not from a lost file.
    std::filesystem::rename(linked, other + "/moved");
    std::filesystem::create_directory_symlink(other + "/moved", linked);
    EXPECT_TRUE(FreedesktopTrash(other + "/Trash").trashedFrom(library, "Stowpad-").empty()) << "linked: " << c.linked;
    EXPECT_THROW(FreedesktopTrash::readInfo(other + "/Trash/files/Stowpad-C"), Error) << "linked: " << c.linked;
  }
}

// A file name may take 255 bytes and ".trashinfo" uses 10, which leaves 245. The names below have
// 250 to 255 bytes: valid for the item itself, too long for its info file.
TEST_F(FreedesktopTrashTest, ANameTooLongForAnInfoFileIsShortenedKeepingItsExtension) {
  std::string e;
  for (int i = 0; i < 10; ++i) e += "\u00e9";  // two bytes each
  const struct {
    std::string name;
    std::string extension;
  } cases[] = {
      {std::string(230, 'a') + e + ".png", ".png"},
      {std::string(230, 'a') + e + "b.png", ".png"},
      {std::string(250, 'x'), ""},
      {std::string(180, 'y') + "." + std::string(70, 'z'), ""},  // no extension worth keeping
  };
  std::set<std::string> names;
  for (const auto& c : cases) {
    // Hides the fixture's item inside this loop.
    const std::string item = dir / c.name;
    writeText(item, c.name);
    const std::string location = trash.moveToTrash(item);
    const std::string name(lastComponent(location));
    names.insert(name);
    EXPECT_LE(name.size() + std::string_view(".trashinfo").size(), 255u) << name;
    EXPECT_TRUE(name.ends_with(c.extension)) << name;
    EXPECT_EQ(readText(location), c.name);
    // Only the name inside the trash is shortened; the info file keeps the full original path.
    EXPECT_EQ(FreedesktopTrash::readInfo(location).path, item);
    // Never cut inside a character: what is left of the accents is whole.
    const std::size_t accents = name.find("\xC3");
    if (accents != std::string::npos) {
      const std::size_t end = name.find_first_not_of("\xC3\xA9", accents);
      // Both accented names end in ".png", so the run of accent bytes stops at a later character.
      // Each é takes two bytes, so an odd run, such as 11 bytes, would mean one was cut in half.
      EXPECT_EQ((end - accents) % 2, 0u) << name;
    }
  }
  // The first two names differ only by a "b" near the end, where shortening may remove it. They
  // must still get separate places in the trash.
  EXPECT_EQ(names.size(), std::size(cases));
}

TEST_F(FreedesktopTrashTest, RestoreMovesBackAndForgetsTheInfoFile) {
  writeText(item, "note");
  const std::string location = trash.moveToTrash(item);
  const FreedesktopTrash::Info info = FreedesktopTrash::readInfo(location);
  EXPECT_EQ(info.path, item);
  // The location alone is enough: the original path comes from the info file, and restore returns
  // it.
  EXPECT_EQ(FreedesktopTrash::restore(location), item);
  EXPECT_EQ(readText(item), "note");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "data/Trash/info"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "data/Trash/files"));
}

TEST_F(FreedesktopTrashTest, ATakenNameGetsANumber) {
  std::vector<std::string> locations;
  for (int i = 0; i < 3; ++i) {
    // The previous move took the item away, so the same path is free to be written again.
    writeText(item, std::to_string(i));
    locations.push_back(trash.moveToTrash(item));
  }
  // Numbering starts at 2 for the second item and goes after the whole name.
  EXPECT_EQ(std::filesystem::path(locations[1]).filename(), "Stowpad-1 été%.2");
  EXPECT_EQ(std::filesystem::path(locations[2]).filename(), "Stowpad-1 été%.3");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(readText(locations[static_cast<std::size_t>(i)]), std::to_string(i));
    // The number belongs to the trash only; all three entries remember the same original path.
    EXPECT_EQ(FreedesktopTrash::readInfo(locations[static_cast<std::size_t>(i)]).path, item);
  }
}

TEST_F(FreedesktopTrashTest, AFailedMoveLeavesTheItemAndNoInfoFile) {
  writeText(item, "note");
  {
    // The injected rename failure lasts only for this block, so the checks after it run without
    // the plan.
    stowpad::testing::FaultPlan plan(1, faults::Operation::rename);
    EXPECT_THROW(trash.moveToTrash(item), Error);
  }
  EXPECT_EQ(readText(item), "note");
  // The info folder itself may stay, but an info file without its item must not.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "data/Trash/info"));
  EXPECT_THROW(trash.moveToTrash(dir / "missing"), Error);
}

TEST_F(FreedesktopTrashTest, TheHomeTrashFollowsXdgDataHome) {
  const stowpad::testing::ScopedEnv dataHome("XDG_DATA_HOME", (dir / "xdg").c_str());
  EXPECT_EQ(FreedesktopTrash().homeTrash(), dir / "xdg/Trash");
  // A relative value is passed over, and the trash falls back to the folder under HOME. Each check
  // builds a new FreedesktopTrash after the environment has changed.
  const stowpad::testing::ScopedEnv relative("XDG_DATA_HOME", "relative");
  const stowpad::testing::ScopedEnv home("HOME", dir.path().c_str());
  EXPECT_TRUE(FreedesktopTrash().homeTrash().ends_with("/.local/share/Trash"));
}

TEST(FreedesktopTrashPathTest, EncodesAndDecodesPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/a/b", "/home/a/b"},
      {"/x y/%", "/x%20y/%25"},
      {"/é\n", "/%C3%A9%0A"},
      {"/a-b_c.d~e!f*g'h(i)", "/a-b_c.d~e!f*g'h(i)"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(FreedesktopTrash::encodePath(plain), encoded);
    EXPECT_EQ(FreedesktopTrash::decodePath(encoded), plain);
  }
  // Malformed escapes, whether not hex or cut short, are kept as they stand instead of raising an
  // error.
  EXPECT_EQ(FreedesktopTrash::decodePath("%zz%4"), "%zz%4");
}

}  // namespace
}  // namespace stowpad::fs
