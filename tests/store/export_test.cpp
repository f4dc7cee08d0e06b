// Export: readable names, " (n)" candidates, and never writing through a link.
#include <gtest/gtest.h>

#include "store_test_support.hpp"
#include "stowpad/platform/error.hpp"
#include "trash_test_support.hpp"

namespace stowpad {
namespace {

using testing::listNames;
using testing::MaterialLibrary;
using testing::readText;

struct NameCase {
  std::string name;
  std::string file;
  std::string expected;
};

TEST(ExportNameTest, DerivesReadableNames) {
  const std::string long130(130, 'x');
  std::string emoji;
  for (int i = 0; i < 100; ++i) emoji += "\xF0\x9F\x91\x8D";  // 100 thumbs, 400 bytes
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
    EXPECT_EQ(Library::exportName(capture), c.expected) << c.name;
  }
  Capture wide;
  wide.name = emoji;
  wide.file = "A.png";
  const std::string name = Library::exportName(wide);
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.ends_with(".png"));
  EXPECT_EQ((name.size() - 4) % 4, 0u) << "cut on character boundaries";
}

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
  EXPECT_EQ(listNames(out), (std::vector<std::string>{"Photo (2).png", "Photo (3).png", "Photo.png"}));
  EXPECT_EQ(readText(out + "/Photo.png"), "1");
  EXPECT_EQ(readText(out + "/Photo (3).png"), "3");
  EXPECT_EQ(testing::treeOf(m.root), before) << "export leaves the library alone";
}

TEST_F(ExportTest, NeverWritesThroughALink) {
  const Capture a = m.add("Photo", "mine", "png");
  const std::string target = m.dir / "victim";
  std::filesystem::create_symlink(target, out + "/Photo.png");  // dangling
  EXPECT_EQ(library.exportMaterials({a.id}, out), 1u);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(readText(out + "/Photo (2).png"), "mine");
}

TEST_F(ExportTest, ANameWithNulFailsThatExport) {
  const Capture a = m.add("ok", "1");
  library.items().push_back(library.items().back());
  Capture& bad = library.items().back();
  bad.id = Uuid::random();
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
  EXPECT_EQ(library.exportMaterials({Uuid::random()}, m.dir / "nowhere"), 0u);
}

}  // namespace
}  // namespace stowpad
