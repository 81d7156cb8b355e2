// What bringing a video source to a wanted delay does to the filters it carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/filter/video_sync/delay_filter_plan.hpp"

namespace hushmark::obs {
namespace {

using Filters = std::vector<SourceFilterView>;

// Turns a case's name field into the suffix of its test name. GoogleTest accepts only letters,
// digits and underscores there and wants each suffix unique in its suite, so case names are
// written without spaces.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// The default mark is the one the plan leaves as it is: with 5000 wanted, ours(5000) needs no
// change, while the same filter marked "someone" has to be updated.
SourceFilterView ours(std::int64_t delay_ms, bool enabled = true, std::string owner = "hushmark") {
  return {kDelayFilterKind, true, std::move(owner), delay_ms, enabled};
}
// Differs from ours() only by its empty mark, so a plan that looked at the kind or the delay alone
// would wrongly claim it.
SourceFilterView users_delay(std::int64_t delay_ms) {
  return {kDelayFilterKind, true, "", delay_ms, true};
}
SourceFilterView other(const char* kind) {
  return {kind, false, "", 0, true};
}

struct OwnedCase {
  const char* name;
  SourceFilterView filter;
  bool want;
};

class Owned : public ::testing::TestWithParam<OwnedCase> {};

// Each false case breaks one condition and keeps the others. Being disabled is not a condition: a
// disabled filter with a mark is still owned, so it can be enabled again or removed.
TEST_P(Owned, NeedsTheKindSettingsAndANonEmptyMark) {
  EXPECT_EQ(is_owned_delay_filter(GetParam().filter), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    VideoSync, Owned,
    ::testing::Values(
        OwnedCase{"OurMark", ours(2000), true},
        OwnedCase{"AnyNonEmptyMark", ours(2000, true, "someone"), true},
        OwnedCase{"DisabledStillOurs", ours(2000, false), true},
        OwnedCase{"NoMark", users_delay(2000), false},
        OwnedCase{"NoSettings", {kDelayFilterKind, false, "hushmark", 0, true}, false},
        OwnedCase{"OtherKindWithMark", {"gpu_delay", true, "hushmark", 2000, true}, false},
        OwnedCase{"VersionedIdIsNotTheKind",
                  {"async_delay_filter_v2", true, "hushmark", 2000, true},
                  false}),
    case_name<OwnedCase>);

// Indices in the wanted plan are positions in the whole filter list, so filters that are not owned
// still count: ours, users_delay, ours gives the removals 0 and 2.
struct PlanCase {
  const char* name;
  std::optional<std::int64_t> wanted;
  Filters filters;
  DelayFilterPlan want;
};

class Plan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plan, TouchesOnlyOwnedFilters) {
  EXPECT_EQ(plan_video_delay(GetParam().wanted, GetParam().filters), GetParam().want);
}

// Fields not named in a wanted plan keep their defaults and are compared too, so {.kept = 1} also
// asserts that nothing is created, updated or removed. The first owned filter is kept even when a
// later one already fits: with 5000 wanted and owned delays of 2000, 5000 and 5000 at positions 0,
// 2 and 3, number 0 is updated and 3, then 2, are removed.
INSTANTIATE_TEST_SUITE_P(
    VideoSync, Plan,
    ::testing::Values(
        PlanCase{
            "NothingWantedNothingThere", std::nullopt, {other("crop")}, {.log_removals = true}},
        PlanCase{"NothingWantedRemovesEveryOwnedInOrderWithALine",
                 std::nullopt,
                 {ours(3000), users_delay(3000), ours(5000, false, "x")},
                 {.remove = {0, 2}, .log_removals = true}},
        PlanCase{"WantedAndNoneOwnedCreatesBesideTheUsersOwn",
                 5000,
                 {users_delay(5000), other("crop")},
                 {.create = true}},
        PlanCase{"WantedAndEqualIsLeftAlone", 5000, {other("crop"), ours(5000)}, {.kept = 1}},
        PlanCase{"OtherDelayIsUpdated", 5000, {ours(3000)}, {.kept = 0, .update_kept = true}},
        PlanCase{"OtherMarkIsRewritten",
                 5000,
                 {ours(5000, true, "someone")},
                 {.kept = 0, .update_kept = true}},
        PlanCase{
            "DisabledIsEnabledAgain", 5000, {ours(5000, false)}, {.kept = 0, .enable_kept = true}},
        PlanCase{"ThreeOwnedKeepsTheFirstAndRemovesTheOthersFromTheLast",
                 5000,
                 {ours(2000), users_delay(1), ours(5000), ours(5000)},
                 {.remove = {3, 2}, .kept = 0, .update_kept = true}}),
    case_name<PlanCase>);

}  // namespace
}  // namespace hushmark::obs
