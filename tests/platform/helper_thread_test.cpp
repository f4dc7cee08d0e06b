// HelperThread: when a helper runs the work, what happens when none does, and the
// two orders the test switch forces.
#include "core/platform/helper_thread.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace stowpad {
namespace {

TEST(HelperThreadTest, StartsFromTheThresholdOnAndJoinsWhenItGoes) {
  // The counter is atomic because the helper's thread increments it. ranOn can be a plain
  // variable: it is read only after the inner block has ended and the helper has been joined.
  std::atomic<int> runs{0};
  std::thread::id ranOn;
  {
    HelperThread helper;
    EXPECT_FALSE(helper.start(9, 10, [&] { ++runs; })) << "below the threshold";
    EXPECT_EQ(runs, 0) << "left to the caller";
    EXPECT_TRUE(helper.start(10, 10, [&] {
      ranOn = std::this_thread::get_id();
      ++runs;
    }));
  }
  EXPECT_EQ(runs, 1) << "joined when the helper went";
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(HelperThreadTest, RunsInlineWhenAskedAndNoHelperRuns) {
  HelperThread helper;
  std::thread::id ranOn;
  // The answer is false although the work ran: it tells whether a helper took the work, not
  // whether the work was done. With runInline the caller must not run it again.
  EXPECT_FALSE(helper.start(
      1, 10, [&] { ranOn = std::this_thread::get_id(); }, HelperThread::Otherwise::runInline));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(HelperThreadTest, TheTestSwitchForcesEitherOrder) {
  {
    const HelperThread::ForcedMode forced(HelperThread::Mode::inline_);
    HelperThread helper;
    int runs = 0;
    // A size of 1'000'000 is far above the threshold of 10, yet the forced mode keeps the helper
    // from starting. Without runInline the work is left undone.
    EXPECT_FALSE(helper.start(1'000'000, 10, [&] { ++runs; }));
    EXPECT_EQ(runs, 0);
  }
  {
    const HelperThread::ForcedMode forced(HelperThread::Mode::helperFirst);
    HelperThread helper;
    std::atomic<bool> done{false};
    EXPECT_TRUE(helper.start(1, 10, [&] { done = true; })) << "whatever the size";
    EXPECT_TRUE(done) << "finished before start() returned";
  }
  HelperThread helper;
  // Size 1 is below 10, so the ordinary rule answers false, where helperFirst would still have
  // answered true.
  EXPECT_FALSE(helper.start(1, 10, [] {})) << "the mode before is back";
}

}  // namespace
}  // namespace stowpad
