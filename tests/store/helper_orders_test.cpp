// The store's work shared with a helper thread gives the same result in every order
// the helper can take: no helper at all, the helper finished before the caller starts,
// and both at once. Large enough for each unit to hand work to a helper.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/capture_coding.hpp"
#include "core/platform/helper_thread.hpp"
#include "store_test_support.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_index.hpp"
#include "support/library_records.hpp"
#include "support/materials.hpp"

namespace stowpad {
namespace {

using testing::at;
using testing::readText;
using testing::TempDir;

class HelperOrdersTest : public ::testing::TestWithParam<HelperThread::Mode> {
 protected:
  // `count` notes with their files, saved.
  Library notes(const std::string& root, int count) {
    Library library(root);
    std::vector<Capture> records;
    for (int i = 0; i < count; ++i) {
      records.push_back(testing::note(
          i, "Note " + std::to_string(i) + " with some words to make the record longer than a few bytes"));
      const std::string& text = *records.back().text;
      std::ofstream(root + "/Originals/" + records.back().file) << text;
    }
    library.replaceItems(std::move(records));
    library.setCalendar(Calendar::utc());
    library.save();
    return library;
  }
};

// In-place matching: a save after changes writes what encoding every record writes.
TEST_P(HelperOrdersTest, InPlaceMatchingOfASave) {
  TempDir dir;
  Library library = notes(dir / "library", 5'000);
  const HelperThread::ForcedMode forced(GetParam());
  auto& records = testing::records(library);
  for (std::size_t i = 0; i < records.size(); i += 997) records[i].name = "changed " + std::to_string(i);
  library.save();
  EXPECT_EQ(readText(dir / "library/library.json"), encodeCaptures(library.items()));
}

// Settled groups: a named-box save finds what is in place and moves the rest.
TEST_P(HelperOrdersTest, SettledGroupsOfANamedBoxSave) {
  TempDir dir;
  Library library = notes(dir / "library", 2'500);
  library.enableNamedBoxes();
  const HelperThread::ForcedMode forced(GetParam());
  testing::records(library)[1'700].favorite = true;
  library.archive(std::vector<Uuid>{library.items()[2'100].id}, at("2024-05-06T10:00:00Z"), Calendar::utc(), "manual",
                  std::nullopt);
  const Library reopened(dir / "library", Library::Opening::existingWithFiles);
  EXPECT_EQ(reopened.items(), library.items());
  EXPECT_NE(library.items()[2'100].storagePath->find("手动收纳"), std::string::npos);
}

// The index's two-ended reading and the prefetched listing of the stored files.
TEST_P(HelperOrdersTest, TwoEndedReadingOfTheIndex) {
  TempDir dir;
  const Library library = notes(dir / "library", 12'000);
  ASSERT_GT(std::filesystem::file_size(dir / "library/library.json"), 1u << 20) << "large enough for a helper";
  const HelperThread::ForcedMode forced(GetParam());
  const LibraryIndex index = LibraryIndex::readExisting(dir / "library", LibraryIndex::Texts::keep);
  ASSERT_EQ(index.size(), library.items().size());
  for (std::size_t i = 0; i < index.size(); i += 1'009) EXPECT_EQ(index.capture(i), library.items()[i]);
  EXPECT_EQ(index.entry(index.size() - 1).id, library.items().back().id);
  const Library opened(dir / "library", Library::Opening::existing);
  EXPECT_EQ(opened.items(), library.items());
}

std::string orderName(const ::testing::TestParamInfo<HelperThread::Mode>& mode) {
  switch (mode.param) {
    case HelperThread::Mode::inline_: return "Inline";
    case HelperThread::Mode::helperFirst: return "HelperFirst";
    case HelperThread::Mode::automatic: break;
  }
  return "BothAtOnce";
}

INSTANTIATE_TEST_SUITE_P(Orders, HelperOrdersTest,
                         ::testing::Values(HelperThread::Mode::inline_, HelperThread::Mode::helperFirst,
                                           HelperThread::Mode::automatic),
                         orderName);

}  // namespace
}  // namespace stowpad
