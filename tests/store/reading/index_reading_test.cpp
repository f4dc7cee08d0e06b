// The index's two-ended reading: the records, their summaries and the first error are
// those of one reading in order, whatever stretches the helper read and whichever
// order it took, also where texts look like the boundary between two records.
#include "core/store/reading/index_reading.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/platform/helper_thread.hpp"
#include "support/materials.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad {
namespace {

using index_reading::RecordReading;
using index_reading::Records;

// Records whose texts hold "},{" and escapes, more than a megabyte of them.
std::string libraryText(std::vector<Capture>& records) {
  for (int i = 0; i < 9'000; ++i) {
    std::string text = "Note " + std::to_string(i) + (i % 7 == 0 ? " \"},{\"id\":\"fake\"} " : " plain words") + "\n\t";
    records.push_back(testing::note(i, text));
    records.back().trashed = i % 11 == 0;
  }
  return encodeCaptures(records);
}

Records readWith(HelperThread::Mode mode, const std::string& file) {
  const HelperThread::ForcedMode forced(mode);
  RecordReading reading(file, LibraryIndex::Texts::keep);
  return reading.readInOrder();
}

class IndexReadingTest : public ::testing::TestWithParam<HelperThread::Mode> {};

TEST_P(IndexReadingTest, GivesTheRecordsOfOneReadingInOrder) {
  std::vector<Capture> records;
  const std::string file = libraryText(records);
  ASSERT_GT(file.size(), 1u << 20);
  const Records read = readWith(GetParam(), file);
  ASSERT_EQ(read.entries.size(), records.size());
  ASSERT_EQ(read.summaries.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(read.entries[i].id, records[i].id) << i;
    ASSERT_EQ(read.entries[i].trashed, records[i].trashed) << i;
    ASSERT_EQ(read.view(file, read.summaries[i].file), records[i].file) << i;
    ASSERT_EQ(read.view(file, *read.summaries[i].text), *records[i].text) << i;
  }
}

TEST_P(IndexReadingTest, ThrowsTheFirstErrorOfAReadingInOrder) {
  std::vector<Capture> records;
  const std::string good = libraryText(records);
  // Two faults: a bad record near the end, an earlier one past the middle. The
  // earlier one is what a reading in order meets first.
  std::string file = good;
  const std::size_t late = file.rfind("\"kind\":\"text\"");
  file.replace(late, 13, "\"kind\":17    ");
  const std::size_t early = file.find("\"kind\":\"text\"", file.size() / 2);
  file.replace(early, 13, "\"kind\":true  ");
  std::string inOrder;
  try {
    readWith(HelperThread::Mode::inline_, file);
  } catch (const Error& error) {
    inOrder = error.description();
  }
  ASSERT_FALSE(inOrder.empty());
  try {
    readWith(GetParam(), file);
    FAIL() << "read a damaged file";
  } catch (const Error& error) {
    EXPECT_EQ(error.description(), inOrder);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, IndexReadingTest,
                         ::testing::Values(HelperThread::Mode::inline_, HelperThread::Mode::helperFirst,
                                           HelperThread::Mode::automatic));

}  // namespace
}  // namespace stowpad
