// Export: readable names, " (n)" candidates, never writing through a link or inside
// the library, and no partial copy under a final name when the export is killed.
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "store_test_support.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "trash_test_support.hpp"
#include "support/library_records.hpp"

namespace stowpad {
namespace {

using testing::listNames;
using testing::MaterialLibrary;
using testing::readText;

// A capture's name and stored file name, with the export name they must give.
struct NameCase {
  std::string name;
  std::string file;
  std::string expected;
};

TEST(ExportNameTest, DerivesReadableNames) {
  const std::string long130(130, 'x');
  std::string emoji;
  for (int i = 0; i < 100; ++i) emoji += "\xF0\x9F\x91\x8D";  // 100 thumbs, 400 bytes
  // Line breaks become one space per character, so "\r\n" gives two. A name that already ends in
  // an extension keeps it, and the stored file's extension is not added. The last case mixes a
  // combining accent with a precomposed letter and must come out byte for byte the same. The
  // literal before "d" is split because d would otherwise be read as part of the hex escape.
  const NameCase cases[] = {
      {"Photo", "A.png", "Photo.png"},
      {"Notes: 1/2", "A", "Notes- 1-2"},
      {"  ", "A.pdf", "Capture.pdf"},
      {"..", "A", "Capture"},
      {"a\nb\r\nc\xE2\x80\xA8" "d", "A.txt", "a b  c d.txt"},
      {"report.doc", "A.pdf", "report.doc"},
      {".hidden", "A.txt", ".hidden.txt"},
      {long130, "A.png", std::string(120, 'x') + ".png"},
      {"e\xCC\x81t\xC3\xA9", "A", "e\xCC\x81t\xC3\xA9"},
  };
  for (const NameCase& c : cases) {
    Capture capture;
    capture.name = c.name;
    capture.file = c.file;
    EXPECT_EQ(library_names::exportName(capture), c.expected) << c.name;
  }
  Capture wide;
  wide.name = emoji;
  wide.file = "A.png";
  const std::string name = library_names::exportName(wide);
  // File names on common Linux file systems are limited to 255 bytes. The 100 characters are
  // within the 120 character cut but take 400 bytes, so the byte limit has to shorten them: with
  // four bytes for ".png", at most 62 whole characters fit.
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.ends_with(".png"));
  EXPECT_EQ((name.size() - 4) % 4, 0u) << "cut on character boundaries";
}

// The fixture exports into a folder beside the library. The library member is a reference into m,
// so m has to be declared before it.
class ExportTest : public ::testing::Test {
 protected:
  ExportTest() { std::filesystem::create_directories(out); }
  MaterialLibrary m;
  Library& library = m.library;
  std::string out = m.dir / "out";
};

TEST_F(ExportTest, NumbersNamesThatAreTaken) {
  const Capture a = m.add("Photo", "1", "png");
  const Capture b = m.add("Photo", "2", "png");
  const Capture c = m.add("Photo", "3", "png");
  const auto before = testing::treeOf(m.root);
  EXPECT_EQ(library.exportMaterials({a.id, b.id, c.id}, out), 3u);
  // The list is in byte order, where a space sorts before a dot, so the numbered names come ahead
  // of "Photo.png". The ids are exported in the order given: the first gets the plain name.
  EXPECT_EQ(listNames(out), (std::vector<std::string>{"Photo (2).png", "Photo (3).png", "Photo.png"}));
  EXPECT_EQ(readText(out + "/Photo.png"), "1");
  EXPECT_EQ(readText(out + "/Photo (3).png"), "3");
  EXPECT_EQ(testing::treeOf(m.root), before) << "export leaves the library alone";
}

TEST_F(ExportTest, NeverWritesThroughALink) {
  const Capture a = m.add("Photo", "mine", "png");
  const std::string target = m.dir / "victim";
  // The link's target does not exist, so a check that follows links would call the name free, and
  // writing to it would create the target.
  std::filesystem::create_symlink(target, out + "/Photo.png");  // dangling
  EXPECT_EQ(library.exportMaterials({a.id}, out), 1u);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(readText(out + "/Photo (2).png"), "mine");
}

TEST_F(ExportTest, ANameWithNulFailsThatExport) {
  const Capture a = m.add("ok", "1");
  // The copy refers to the same stored file as the first record, so the name is the sole reason
  // for the failure.
  testing::records(library).push_back(testing::records(library).back());
  // The reference is taken after the push_back, which may move the records.
  Capture& bad = testing::records(library).back();
  bad.id = Uuid::random();
  // The explicit length of 8 keeps the part after the NUL; without it the string would end at
  // "bad".
  bad.name = std::string("bad\0name", 8);
  try {
    library.exportMaterials({a.id, bad.id}, out);
    FAIL() << "expected a failure";
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(FileErrorKind::writeInvalidFileName));
  }
  EXPECT_EQ(listNames(out), std::vector<std::string>{"ok.bin"}) << "copies already made stay";
}

TEST_F(ExportTest, CopiesAFolderMaterialWithItsLinksAsLinks) {
  const std::string source = m.dir / "album";
  testing::writeText(source + "/one.txt", "1");
  // The target is relative, so the copied link points to the copied one.txt in the exported
  // folder.
  std::filesystem::create_symlink("one.txt", source + "/link");
  const Capture album = library.addFile(source, "file", std::nullopt, std::nullopt, testing::at("2024-05-05T10:00:00Z"),
                                        CaptureSource::manual, std::nullopt, std::nullopt);
  EXPECT_EQ(library.exportMaterials({album.id}, out), 1u);
  EXPECT_EQ(readText(out + "/album/one.txt"), "1");
  EXPECT_TRUE(std::filesystem::is_symlink(out + "/album/link"));
}

TEST_F(ExportTest, AMissingDestinationFails) {
  const Capture a = m.add("a", "1");
  EXPECT_THROW(library.exportMaterials({a.id}, m.dir / "nowhere"), Error);
  // An id that matches no record leaves nothing to copy, and then the missing destination is not
  // an error.
  EXPECT_EQ(library.exportMaterials({Uuid::random()}, m.dir / "nowhere"), 0u);
}

TEST_F(ExportTest, RefusesADestinationInsideTheLibraryAndWritesNothing) {
  const Capture a = m.add("Photo", "1", "png");
  std::filesystem::create_directories(m.root + "/sub");
  std::filesystem::create_directory_symlink(m.root + "/sub", m.dir / "into");
  const auto before = testing::treeOf(m.root);
  // The destinations are the root, folders below it, a link from outside and a path with "..", so
  // comparing the text of the paths would not be enough.
  for (const std::string& to : {m.root, m.root + "/sub", m.root + "/Originals", m.dir / "into",
                                m.root + "/../library/sub"}) {
    SCOPED_TRACE(to);
    try {
      library.exportMaterials({a.id}, to);
      ADD_FAILURE() << "exported into the library";
    } catch (const Error& error) {
      EXPECT_TRUE(error.is(ApplicationErrorCode::destinationInsideLibrary)) << error.description();
    }
    EXPECT_EQ(testing::treeOf(m.root), before);
  }
}

TEST_F(ExportTest, RefusesTheLibraryThroughABindMount) {
  const Capture a = m.add("Photo", "1", "png");
  const auto before = testing::treeOf(m.root);
  // In a mount namespace of its own, so that nothing outlives the test.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit status: 0 for the expected refusal, 2 for another library
  // error, 1 when the export went through and 77 when the mounts are not permitted.
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    std::filesystem::create_directories(m.dir / "view");
    if (::mount(m.root.c_str(), (m.dir / "view").c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(77);
    try {
      library.exportMaterials({a.id}, m.dir / "view/Originals");
    } catch (const Error& error) {
      ::_exit(error.is(ApplicationErrorCode::destinationInsideLibrary) ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no bind mounts here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The bind mount shows the same files as the library, so a stray copy made by the child would
  // appear here.
  EXPECT_EQ(testing::treeOf(m.root), before);
}

// Bytes that differ from block to block, written for real (not a sparse file).
std::string largeContent(std::size_t size) {
  std::string content(size, '\0');
  // Sets one byte in eight from the block index, keeping bits 24 to 31 of the product. Index 0
  // gives 0, index 1 gives 0x9E and index 2 gives 0x3C.
  for (std::size_t i = 0; i < size; i += 8) content[i] = static_cast<char>((i >> 3) * 2654435761u >> 24);
  return content;
}

// Exports `id` into `out` in a child process and kills it as soon as anything shows up
// in `out`; true when it was killed before it finished.
bool exportKilledOnceStarted(const Library& library, const Uuid& id, const std::string& out) {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    try {
      library.exportMaterials({id}, out);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls without sleeping to catch the copy early. If the child ends while the folder still looks
  // empty, there was nothing to kill and the result is false.
  while (std::filesystem::is_empty(out) && std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(child, &status, WNOHANG) == child) return false;
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  // The child may finish between the last poll and the signal. Its status then shows a normal
  // exit, and the round does not count as a kill.
  return WIFSIGNALED(status);
}

TEST_F(ExportTest, AKilledExportLeavesNoPartialFileUnderAFinalName) {
  // 64 MiB makes the copy long enough to be caught halfway.
  const std::string big = largeContent(64u << 20);
  const Capture a = m.add("Big", big, "bin");
  int kills = 0;
  for (int round = 0; round < 3; ++round) {
    const std::string folder = out + "/" + std::to_string(round);
    std::filesystem::create_directories(folder);
    SCOPED_TRACE(folder);
    kills += exportKilledOnceStarted(library, a.id, folder) ? 1 : 0;
    std::vector<std::string> finals;
    for (const std::string& name : listNames(folder)) {
      // Unfinished copies carry a hidden temporary name. A name without the leading dot is final,
      // so its file must have the full size.
      if (name.starts_with(".")) {
        EXPECT_TRUE(name.starts_with(".Stowpad-export-")) << name;
        continue;
      }
      finals.push_back(name);
      EXPECT_EQ(std::filesystem::file_size(folder + "/" + name), big.size()) << "partial copy under " << name;
    }
    // The next export into the folder clears what the killed one left and takes the
    // first free name, as if the killed one had never run.
    EXPECT_EQ(library.exportMaterials({a.id}, folder), 1u);
    const std::vector<std::string> after = listNames(folder);
    // A kill may land after the copy got its final name. That copy is complete and stays, so the
    // next export becomes "Big (2).bin"; otherwise "Big.bin" is still free.
    const std::vector<std::string> expected =
        finals.empty() ? std::vector<std::string>{"Big.bin"} : std::vector<std::string>{"Big (2).bin", "Big.bin"};
    EXPECT_EQ(after, expected);
    // The first name is the new copy in both cases, because "Big (2).bin" sorts before "Big.bin".
    EXPECT_TRUE(fs::sameContent(folder + "/" + after.front(), library.checkedOwnedURL(a)));
  }
  // Without at least one real kill, the rounds above would have checked nothing but finished
  // exports.
  EXPECT_GT(kills, 0) << "no export was killed before it finished";
}

}  // namespace
}  // namespace stowpad
