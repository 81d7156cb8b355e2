// How a filter's video ticks add up to a re-application.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "src/filter/video_sync/video_sync_entry.hpp"
#include "src/filter/video_sync/video_tick.hpp"

namespace hushmark::obs {
namespace {

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

struct StepCase {
  const char* name;
  float seconds;
  std::uint32_t want;
};

class TickStep : public ::testing::TestWithParam<StepCase> {};

// The lower bound of 1 lets even very short frames move the sum forward; the upper bound of 500
// makes a long pause count as one full interval.
TEST_P(TickStep, CountsWholeMillisecondsBetweenOneAndFiveHundred) {
  EXPECT_EQ(video_tick_step_ms(GetParam().seconds), GetParam().want);
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// Fractions are cut off, not rounded: 1/60 s is 16.67 ms and counts 16. Zero, negative, NaN and
// infinite times count as a 16 ms frame, whereas the largest finite float is a real, if huge,
// duration and is capped at 500.
INSTANTIATE_TEST_SUITE_P(
    VideoSync, TickStep,
    ::testing::Values(
        StepCase{"SixtyFps", 1.0f / 60.0f, 16}, StepCase{"ThirtyFps", 1.0f / 30.0f, 33},
        StepCase{"Truncated", 0.0429f, 42}, StepCase{"BelowOneMsIsOne", 0.0001f, 1},
        StepCase{"HalfSecond", 0.5f, 500}, StepCase{"LongPauseCapped", 3.0f, 500},
        StepCase{"ZeroCountsAFrame", 0.0f, 16}, StepCase{"NegativeCountsAFrame", -0.25f, 16},
        StepCase{"NaNCountsAFrame", std::nanf(""), 16}, StepCase{"InfinityCountsAFrame", kInf, 16},
        StepCase{"LargestFloatCapped", std::numeric_limits<float>::max(), 500}),
    case_name<StepCase>);

// The sum lives in the caller's atomic and goes back to 0 when it fires, so nothing beyond the
// threshold is carried over. Reaching 500 exactly is enough: 200 + 200 + 99 = 499 does not fire,
// and 1 more does.
TEST(VideoTick, FiresOnceFiveHundredMillisecondsAddUpAndStartsAgain) {
  std::atomic<std::uint32_t> tick_ms{0};
  EXPECT_FALSE(advance_video_tick(tick_ms, 0.2f));
  EXPECT_FALSE(advance_video_tick(tick_ms, 0.2f));
  EXPECT_EQ(tick_ms.load(), 400u);
  EXPECT_FALSE(advance_video_tick(tick_ms, 0.0999f));  // 99 ms: 499
  EXPECT_TRUE(advance_video_tick(tick_ms, 0.001f));    // 500
  EXPECT_EQ(tick_ms.load(), 0u);
  EXPECT_TRUE(advance_video_tick(tick_ms, 7.0f));  // one long pause is enough alone
  EXPECT_EQ(tick_ms.load(), 0u);
}

// Adding 16 to a value 3 below the 32-bit maximum would wrap to 12, which is under 500, and the
// tick would not fire.
TEST(VideoTick, SumSaturatesInsteadOfWrapping) {
  std::atomic<std::uint32_t> tick_ms{std::numeric_limits<std::uint32_t>::max() - 3};
  EXPECT_TRUE(advance_video_tick(tick_ms, 0.016f));
  EXPECT_EQ(tick_ms.load(), 0u);
}

TEST(VideoSyncEntry, DelayIsInWholeMilliseconds) {
  using namespace std::chrono_literals;
  EXPECT_EQ(video_delay_ms(2500ms), 2500);
  // The sum is 3300.999999 ms, and the part below a millisecond is dropped.
  EXPECT_EQ(video_delay_ms(3s + 300'999'999ns), 3300);
  EXPECT_EQ(video_delay_ms(10s), 10000);
  EXPECT_EQ(video_delay_ms(999'999ns), 0);
}

// Only the differences are fixed, because the counter is shared by the process and other tests may
// already have drawn keys.
TEST(VideoSyncEntry, KeysIncreaseByOneAcrossTheProcess) {
  const std::uint64_t first = next_video_sync_key();
  EXPECT_GE(first, 1u);
  EXPECT_EQ(next_video_sync_key(), first + 1);
  EXPECT_EQ(next_video_sync_key(), first + 2);
}

}  // namespace
}  // namespace hushmark::obs
