// The interval schedule of the censor engine: lengths derived from the rate, clipping to the
// next output position, merging, the 256 cap and expiry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/censor.hpp"
#include "tests/dsp/censor_test_support.hpp"

namespace hushmark::dsp {
namespace {

using testing::Buffer;
using Intervals = std::vector<Interval>;

Intervals intervals_of(const Censor& censor) {
  const auto list = censor.schedule().intervals();
  return {list.begin(), list.end()};
}

// Feeds `frames` frames of silence in buffers of 1024.
void feed(Censor& censor, std::uint64_t frames) {
  while (frames > 0) {
    Buffer buffer(1, static_cast<std::size_t>(std::min<std::uint64_t>(frames, 1024)));
    censor.process(buffer.planes());
    frames -= buffer.frames();
  }
}

struct LengthCase {
  std::uint32_t rate;
  std::uint64_t ramp, merge_gap;
};

class CensorLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(CensorLengths, FollowTheRate) {
  const LengthCase c = GetParam();
  const Censor censor(2, 100, c.rate, false, 0);
  EXPECT_EQ(censor.schedule().ramp(), c.ramp);
  EXPECT_EQ(censor.schedule().merge_gap(), c.merge_gap);
  EXPECT_EQ(censor.fader().lookahead(), c.ramp);
  EXPECT_EQ(censor.fader().step(), 1.0f / static_cast<float>(std::max<std::uint64_t>(c.ramp, 1)));
  EXPECT_EQ(censor.fader().gain(), 1.0f);
  EXPECT_EQ(censor.phase_step(), beep_phase_step(c.rate));
  EXPECT_FALSE(censor.hold.has_value());
}

// 44100: 220.5 rounds away from zero; 22050: 110.25 rounds down; 100: 0.5 rounds up.
INSTANTIATE_TEST_SUITE_P(Rates, CensorLengths,
                         ::testing::Values(LengthCase{48000, 240, 5760},
                                           LengthCase{44100, 221, 5292},
                                           LengthCase{22050, 110, 2646}, LengthCase{8000, 40, 960},
                                           LengthCase{100, 1, 12}, LengthCase{50, 0, 6}),
                         [](const auto& param_info) {
                           return "Rate" + std::to_string(param_info.param.rate);
                         });

// The beep's phase step is 2π × 1000 Hz over the rate, to the last bit at the usual rates.
TEST(CensorLengths, PhaseStepIsAThousandTurnsASecond) {
  EXPECT_EQ(kBeepRadiansPerSecond, 2.0 * std::numbers::pi * 1000.0);
  EXPECT_EQ(beep_phase_step(48000), 6283.185307179586 / 48000.0);
  EXPECT_EQ(beep_phase_step(44100), 6283.185307179586 / 44100.0);
}

TEST(CensorSchedule, IntervalsBeforeTheNextOutputAreIgnoredOrClipped) {
  Censor censor(1, 1000, 48000, false, 0);
  feed(censor, 5000);  // next output position 4000
  censor.add_interval(3000, 4000);
  censor.add_interval(4200, 4100);
  censor.add_interval(4100, 4100);
  EXPECT_TRUE(intervals_of(censor).empty());
  censor.add_interval(3000, 4001);
  EXPECT_EQ(intervals_of(censor), (Intervals{{4000, 4001}}));

  // A new engine whose next output position is still negative clips to its origin.
  Censor rebuilt(1, 1000, 48000, false, 777);
  rebuilt.add_interval(0, 800);
  EXPECT_EQ(intervals_of(rebuilt), (Intervals{{777, 800}}));
}

struct MergeCase {
  const char* name;
  Intervals added;
  Intervals expected;
};

class CensorScheduleMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(CensorScheduleMerge, IntervalsWithinTheMergeGapBecomeOne) {
  Censor censor(1, 0, 48000, false, 0);
  for (const auto& iv : GetParam().added) censor.add_interval(iv.start, iv.end);
  EXPECT_EQ(intervals_of(censor), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CensorScheduleMerge,
    ::testing::ValuesIn(std::vector<MergeCase>{
        {"Apart5760Merge", {{10000, 11000}, {16760, 20000}}, {{10000, 20000}}},
        {"Apart5761Stay", {{10000, 11000}, {16761, 20000}}, {{10000, 11000}, {16761, 20000}}},
        {"EarlierOneMerges", {{16760, 20000}, {10000, 11000}}, {{10000, 20000}}},
        {"EarlierOneStays", {{16761, 20000}, {10000, 11000}}, {{10000, 11000}, {16761, 20000}}},
        {"Contained", {{10000, 20000}, {12000, 13000}}, {{10000, 20000}}},
        {"BridgeAbsorbsBoth",
         {{10000, 11000}, {30000, 31000}, {50000, 51000}, {16000, 25000}},
         {{10000, 31000}, {50000, 51000}}},
        {"BridgeAbsorbsAll",
         {{10000, 11000}, {30000, 31000}, {50000, 51000}, {12000, 48000}},
         {{10000, 51000}}},
        {"SortedInsert",
         {{50000, 51000}, {10000, 11000}, {30000, 31000}},
         {{10000, 11000}, {30000, 31000}, {50000, 51000}}},
    }),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CensorSchedule, FullListDropsTheEarliest) {
  Censor censor(1, 0, 48000, false, 100);
  Intervals expected;
  for (std::uint64_t k = 0; k < 256; ++k) {
    const std::uint64_t start = 1000 + k * 20000;
    censor.add_interval(start, start + 100);
    expected.push_back({start, start + 100});
  }
  ASSERT_EQ(intervals_of(censor), expected);

  censor.add_interval(9'000'000, 9'000'100);  // later than all: the first goes
  expected.erase(expected.begin());
  expected.push_back({9'000'000, 9'000'100});
  EXPECT_EQ(intervals_of(censor), expected);

  censor.add_interval(200, 300);  // earlier than all: the new one is the earliest and goes
  EXPECT_EQ(intervals_of(censor), expected);

  censor.add_interval(expected[5].start + 50, expected[5].end + 50);  // merges: no drop
  expected[5].end += 50;
  EXPECT_EQ(intervals_of(censor), expected);

  censor.add_interval(expected[7].end + 3000, expected[7].end + 3100);  // in between: merges
  expected[7].end += 3100;
  EXPECT_EQ(intervals_of(censor), expected);

  censor.add_interval(expected[9].end + 6000, expected[9].end + 6100);  // in between: new
  const Interval added{expected[9].end + 6000, expected[9].end + 6100};
  expected.insert(expected.begin() + 10, added);
  expected.erase(expected.begin());
  EXPECT_EQ(intervals_of(censor), expected);
  EXPECT_EQ(censor.schedule().intervals().size(), 256u);
}

// The 257th interval wherever it lands in a full list: the earliest of all 257 goes, unless
// the new one merges into the list (then nothing is dropped).
struct FullListCase {
  const char* name;
  Interval added;
  // Turns the full list into the expected one.
  void (*expect)(Intervals&);
};

class CensorScheduleFullList : public ::testing::TestWithParam<FullListCase> {};

// 256 intervals of 100 frames, 20000 apart from frame 10000 on: far beyond the merge gap.
Intervals full_list() {
  Intervals list;
  for (std::uint64_t k = 0; k < Schedule::kMaxIntervals; ++k) {
    list.push_back({10'000 + k * 20'000, 10'000 + k * 20'000 + 100});
  }
  return list;
}

TEST_P(CensorScheduleFullList, KeepsTheLatest256) {
  Censor censor(1, 0, 48000, false, 100);
  Intervals expected = full_list();
  for (const Interval& iv : expected) censor.add_interval(iv.start, iv.end);
  ASSERT_EQ(intervals_of(censor), expected);

  censor.add_interval(GetParam().added.start, GetParam().added.end);
  GetParam().expect(expected);
  EXPECT_EQ(intervals_of(censor), expected);
  EXPECT_LE(censor.schedule().intervals().size(), Schedule::kMaxIntervals);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, CensorScheduleFullList,
    ::testing::Values(
        // Earlier than all: the new one is the earliest of the 257 and goes itself.
        FullListCase{"BeforeAll", {200, 300}, [](Intervals&) {}},
        FullListCase{"AfterAll",
                     {9'000'000, 9'000'100},
                     [](Intervals& l) {
                       l.erase(l.begin());
                       l.push_back({9'000'000, 9'000'100});
                     }},
        // Between the first two: after the drop the new one is the earliest.
        FullListCase{"BetweenTheFirstTwo",
                     {20'100, 20'200},
                     [](Intervals& l) {
                       l.erase(l.begin());
                       l.insert(l.begin(), {20'100, 20'200});
                     }},
        FullListCase{"BetweenInTheMiddle",
                     {2'580'100, 2'580'200},
                     [](Intervals& l) {
                       l.insert(l.begin() + 129, {2'580'100, 2'580'200});
                       l.erase(l.begin());
                     }},
        FullListCase{"BetweenTheLastTwo",
                     {5'100'100, 5'100'200},
                     [](Intervals& l) {
                       l.insert(l.begin() + 255, {5'100'100, 5'100'200});
                       l.erase(l.begin());
                     }},
        FullListCase{
            "MergesWithTheFirst", {10'050, 10'150}, [](Intervals& l) { l[0].end = 10'150; }},
        FullListCase{"MergesWithOneInTheMiddle",
                     {2'573'100, 2'573'200},
                     [](Intervals& l) { l[128].end = 2'573'200; }},
        FullListCase{"MergesWithTheLast",
                     {5'105'000, 5'105'100},
                     [](Intervals& l) { l[255].start = 5'105'000; }},
        // 5000 frames from each neighbour: both are absorbed and the list shrinks.
        FullListCase{"BridgesTwo",
                     {2'575'100, 2'585'000},
                     [](Intervals& l) {
                       l[128].end = l[129].end;
                       l.erase(l.begin() + 129);
                     }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CensorSchedule, IntervalsLeaveOnceOutput) {
  Censor censor(1, 1000, 48000, false, 0);
  censor.add_interval(100, 2000);
  censor.add_interval(9000, 9500);
  feed(censor, 2999);  // next output 1999: the first is still playing
  EXPECT_EQ(intervals_of(censor).size(), 2u);
  feed(censor, 1);  // next output 2000
  EXPECT_EQ(intervals_of(censor), (Intervals{{9000, 9500}}));

  // Shrinking the delay skips frames; the intervals that lay in them are dropped.
  feed(censor, 7000);  // next output 9000
  censor.set_delay(600);
  EXPECT_EQ(censor.emitted(), 9400u);
  EXPECT_EQ(intervals_of(censor), (Intervals{{9000, 9500}}));
  censor.set_delay(400);
  EXPECT_EQ(censor.emitted(), 9600u);
  EXPECT_TRUE(intervals_of(censor).empty());
  // Growing again keeps emitted: the frames already played are not numbered twice.
  censor.set_delay(2000);
  EXPECT_EQ(censor.emitted(), 9600u);
  censor.add_interval(8000, 9600);
  EXPECT_TRUE(intervals_of(censor).empty());
}

}  // namespace
}  // namespace hushmark::dsp
