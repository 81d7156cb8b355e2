// The decisions read from the video-sync registrations, and the registry's own operations.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/filter/video_sync/video_sync_registry.hpp"

namespace hushmark::obs {
namespace {

using Sources = std::vector<std::string>;

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// Registrations are keyed by number, and each holds source, delay in milliseconds and enabled
// flag, in that order. No wanted value means that no registration asks for a delay, which is not
// the same as a delay of 0.
struct MaxCase {
  const char* name;
  VideoSyncRegistrations registrations;
  std::optional<std::int64_t> want;
};

class MaxDelay : public ::testing::TestWithParam<MaxCase> {};

// The source asked about is "cam" in every case, so the cases vary only the registrations.
TEST_P(MaxDelay, IsTheLargestEnabledPositiveDelayForExactlyThatSource) {
  EXPECT_EQ(max_video_delay_for_source(GetParam().registrations, "cam"), GetParam().want);
}

constexpr std::int64_t kMaxMs = std::numeric_limits<std::int64_t>::max();

// Disabled registrations drop out before the maximum is taken: 3000 enabled beside 5000 disabled
// gives 3000. Names must match exactly, so "camera" at 9000 and "Cam" at 8000 leave 2500 from
// "cam". The name with an embedded NUL is built with its length of 5, because a comparison that
// stopped at the NUL would take it for "cam".
INSTANTIATE_TEST_SUITE_P(
    VideoSync, MaxDelay,
    ::testing::Values(
        MaxCase{"NoRegistrations", {}, std::nullopt},
        MaxCase{"TwoEnabled", {{1, {"cam", 3000, true}}, {2, {"cam", 5000, true}}}, 5000},
        MaxCase{"LargerOneDisabled", {{1, {"cam", 3000, true}}, {2, {"cam", 5000, false}}}, 3000},
        MaxCase{
            "AllDisabled", {{1, {"cam", 3000, false}}, {2, {"cam", 5000, false}}}, std::nullopt},
        MaxCase{"ZeroAndNegativeNeverCount",
                {{1, {"cam", 0, true}}, {2, {"cam", -7, true}}},
                std::nullopt},
        MaxCase{"OneMillisecondCounts", {{1, {"cam", 0, true}}, {2, {"cam", 1, true}}}, 1},
        MaxCase{"OtherSourcesIgnored",
                {{1, {"camera", 9000, true}}, {2, {"Cam", 8000, true}}, {3, {"cam", 2500, true}}},
                2500},
        MaxCase{"SourceComparedByteForByte",
                {{1, {std::string("cam\0x", 5), 4000, true}}},
                std::nullopt},
        MaxCase{"LargestValue", {{1, {"cam", kMaxMs, true}}, {2, {"cam", 2000, true}}}, kMaxMs}),
    case_name<MaxCase>);

// The earlier registration is what the same key held before, absent on a first registration. The
// result lists the sources whose delay may have to change.
struct AfterCase {
  const char* name;
  std::optional<VideoSyncRegistration> earlier;
  VideoSyncRegistration now;
  Sources want;
};

class AfterRegistration : public ::testing::TestWithParam<AfterCase> {};

TEST_P(AfterRegistration, GivesTheSourceLeftThenTheSourceNamed) {
  EXPECT_EQ(sources_after_registration(GetParam().earlier, GetParam().now), GetParam().want);
}

// Moving from "a" to "b" names both, since "a" may now need less delay and "b" more; the one left
// comes first. When the source stays the same it is listed once, even if only the enabled flag
// changed, because that alone can alter the largest delay. An empty source name stands for no
// source and adds no entry.
INSTANTIATE_TEST_SUITE_P(
    VideoSync, AfterRegistration,
    ::testing::Values(
        AfterCase{"FirstRegistration", std::nullopt, {"b", 2000, true}, {"b"}},
        AfterCase{"FirstWithoutSource", std::nullopt, {"", 2000, true}, {}},
        AfterCase{
            "SourceChanged", VideoSyncRegistration{"a", 2000, true}, {"b", 2000, true}, {"a", "b"}},
        AfterCase{
            "OnlyDelayChanged", VideoSyncRegistration{"a", 2000, true}, {"a", 3000, true}, {"a"}},
        AfterCase{"OnlyEnabledChanged",
                  VideoSyncRegistration{"a", 2000, true},
                  {"a", 2000, false},
                  {"a"}},
        AfterCase{"SourceCleared", VideoSyncRegistration{"a", 2000, true}, {"", 2000, true}, {"a"}},
        AfterCase{
            "SourceSetFromNone", VideoSyncRegistration{"", 2000, true}, {"b", 2000, true}, {"b"}},
        AfterCase{"NoneToNone", VideoSyncRegistration{"", 2000, true}, {"", 3000, true}, {}}),
    case_name<AfterCase>);

// Neither a disabled registration nor a delay of 0 hides a source; only the empty name is left
// out. "b" is registered twice and listed once, and "B" comes before "a" because the order is by
// byte value, not alphabetical without regard to case.
TEST(VideoSyncRegistry, RegisteredSourcesAreDistinctSortedAndIncludeDisabledOnes) {
  const VideoSyncRegistrations registrations{{1, {"b", 2000, true}},
                                             {2, {"", 2000, true}},
                                             {3, {"a", 2000, false}},
                                             {4, {"b", 0, true}},
                                             {5, {"B", 2000, true}}};
  EXPECT_EQ(registered_sources(registrations), (Sources{"B", "a", "b"}));
  EXPECT_EQ(registered_sources({}), Sources{});
}

// The earlier registration given back has the form that sources_after_registration takes as its
// first argument, so a caller can find the source that was left.
TEST(VideoSyncRegistry, InsertReplacesAndGivesBackTheEarlierRegistration) {
  VideoSyncRegistry registry;
  EXPECT_EQ(registry.insert(7, {"a", 2000, true}), std::nullopt);
  EXPECT_EQ(registry.insert(7, {"b", 3000, false}), (VideoSyncRegistration{"a", 2000, true}));
  EXPECT_EQ(registry.snapshot(), (VideoSyncRegistrations{{7, {"b", 3000, false}}}));
}

// The delay given back is computed without the removed entry: taking out 5000 leaves 3000 for
// "cam", and taking out that one leaves none.
TEST(VideoSyncRegistry, RemoveGivesTheSourceAndWhatTheOthersStillWant) {
  VideoSyncRegistry registry;
  registry.insert(1, {"cam", 3000, true});
  registry.insert(2, {"cam", 5000, true});
  registry.insert(3, {"", 4000, true});
  EXPECT_EQ(registry.remove(2), (RemovedVideoSync{"cam", 3000}));
  // An unknown key gives no value at all, unlike the next removal, which gives a value whose delay
  // is absent. Callers have to tell the two apart.
  EXPECT_EQ(registry.remove(2), std::nullopt);
  EXPECT_EQ(registry.remove(1), (RemovedVideoSync{"cam", std::nullopt}));
  // An entry without a source is still removed and reported, with an empty name and no delay.
  EXPECT_EQ(registry.remove(3), (RemovedVideoSync{"", std::nullopt}));
  EXPECT_TRUE(registry.snapshot().empty());
}

// A source with only disabled registrations, here "a", is still listed, with no delay, so that a
// caller going through the list also learns which sources should have none. For "b" the larger of
// 3000 and 4000 counts.
TEST(VideoSyncRegistry, WantedDelaysCoverEveryRegisteredSourceInOrder) {
  VideoSyncRegistry registry;
  registry.insert(1, {"b", 3000, true});
  registry.insert(2, {"a", 5000, false});
  registry.insert(3, {"b", 4000, true});
  using Wanted = std::vector<std::pair<std::string, std::optional<std::int64_t>>>;
  EXPECT_EQ(registry.wanted_delays(), (Wanted{{"a", std::nullopt}, {"b", 4000}}));
  EXPECT_EQ(registry.max_delay_for("b"), 4000);
  // A source that was never registered gives the same answer as one with nothing enabled.
  EXPECT_EQ(registry.max_delay_for("c"), std::nullopt);
}

}  // namespace
}  // namespace hushmark::obs
