// InPlaceMatching: which records the kept bytes at their own position still spell,
// and whether a comma follows them, in each order its helper can take.
#include "core/store/writing/in_place_matching.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/platform/helper_thread.hpp"
#include "support/materials.hpp"

namespace stowpad {
namespace {

using testing::note;

class InPlaceMatchingTest : public ::testing::TestWithParam<HelperThread::Mode> {};

TEST_P(InPlaceMatchingTest, FlagsTheRecordsTheKeptBytesStillSpell) {
  const HelperThread::ForcedMode forced(GetParam());
  constexpr int kCount = 5'000;  // a helper's worth
  std::vector<Capture> records;
  for (int i = 0; i < kCount; ++i) records.push_back(note(i));
  // The file as written: records back to back with commas, then the bracket.
  std::string file = "[";
  std::vector<std::size_t> begins;
  for (const Capture& capture : records) {
    begins.push_back(file.size());
    file += encodeCapture(capture) + ",";
  }
  file.back() = ']';
  std::vector<std::string_view> kept;
  for (int i = 0; i < kCount; ++i) {
    const std::size_t end = i + 1 < kCount ? begins[i + 1] - 1 : file.size() - 1;
    kept.push_back(std::string_view(file).substr(begins[i], end - begins[i]));
  }
  // Changed records in the first chunk, at chunk edges and at the very end.
  const std::vector<int> changed = {0, 511, 512, 2'047, kCount - 1};
  for (const int i : changed) records[i].name = "changed";

  InPlaceMatching matching(records, kept);
  matching.awaitUpTo(records.size());
  for (int i = 0; i < kCount; ++i) {
    const bool isChanged = std::find(changed.begin(), changed.end(), i) != changed.end();
    const std::uint8_t expected =
        isChanged ? 0 : InPlaceMatching::kSame | (i + 1 < kCount ? InPlaceMatching::kCommaAfter : 0);
    ASSERT_EQ(matching.flags(i), expected) << i;
  }
  EXPECT_EQ(matching.flags(kCount), 0) << "past the kept records";
}

INSTANTIATE_TEST_SUITE_P(Orders, InPlaceMatchingTest,
                         ::testing::Values(HelperThread::Mode::inline_, HelperThread::Mode::helperFirst,
                                           HelperThread::Mode::automatic));

}  // namespace
}  // namespace stowpad
