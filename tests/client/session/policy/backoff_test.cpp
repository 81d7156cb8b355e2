// The back-off step: its bases, its jitter factor, the counter it raises, and the ranges its
// real jitter gives at each step.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "client/session/policy/backoff.hpp"
#include "tests/client/session/policy/outcome_printing.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
// The largest draw the jitter source can give: 1 - 2^-53.
constexpr double kLargestDraw = 1.0 - 0x1.0p-53;

struct BaseCase {
  const char* name;
  std::uint32_t attempts;
  nanoseconds base;
};
void PrintTo(const BaseCase& c, std::ostream* os) {
  *os << c.name;
}

class BackoffBase : public ::testing::TestWithParam<BaseCase> {};

TEST_P(BackoffBase, DoublesFromAQuarterSecondUpToFiveSeconds) {
  EXPECT_EQ(backoff_base(GetParam().attempts), GetParam().base);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BackoffBase,
    ::testing::Values(BaseCase{"First", 1, 250ms}, BaseCase{"Second", 2, 500ms},
                      BaseCase{"Third", 3, 1s}, BaseCase{"Fourth", 4, 2s}, BaseCase{"Fifth", 5, 4s},
                      // 8 s before the cap.
                      BaseCase{"Sixth", 6, 5s}, BaseCase{"Seventh", 7, 5s},
                      BaseCase{"Thousandth", 1000, 5s}, BaseCase{"Largest", kMax, 5s},
                      // Never given by the step, which raises first.
                      BaseCase{"ZeroAsFirst", 0, 250ms}),
    [](const ::testing::TestParamInfo<BaseCase>& p) { return std::string(p.param.name); });

TEST(JitteredBackoff, ScalesTheBaseByPointFourUPlusPointEight) {
  for (std::uint32_t attempts : {1u, 2u, 3u, 4u, 5u, 6u, 40u, kMax}) {
    SCOPED_TRACE(attempts);
    const nanoseconds base = backoff_base(attempts);
    // The base in nanoseconds is a multiple of 5, so these products are whole nanoseconds; a
    // truncation of a double a hair below one may give one nanosecond less.
    EXPECT_NEAR(jittered_backoff(attempts, 0.0).count(), (base * 4 / 5).count(), 1);
    EXPECT_EQ(jittered_backoff(attempts, 0.5), base);
    EXPECT_NEAR(jittered_backoff(attempts, 0.25).count(), (base * 9 / 10).count(), 1);
    const nanoseconds top = jittered_backoff(attempts, kLargestDraw);
    EXPECT_GT(top, base * 119 / 100);
    EXPECT_LE(top, base * 6 / 5);
  }
}

TEST(JitteredBackoff, GrowsWithTheDraw) {
  nanoseconds previous = jittered_backoff(3, 0.0);
  for (double u = 0.0625; u < 1.0; u += 0.0625) {
    const nanoseconds now = jittered_backoff(3, u);
    EXPECT_GT(now, previous) << u;
    previous = now;
  }
}

struct StepCase {
  const char* name;
  std::uint32_t before;
  std::uint32_t after;
  nanoseconds low;   // inclusive
  nanoseconds high;  // inclusive: the very largest draw reaches 1.2 times the base
};
void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.name;
}

class BackoffStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(BackoffStep, RaisesTheCounterAndStaysInItsRange) {
  const auto& c = GetParam();
  // Many draws, so that a factor outside [0.8, 1.2) would show.
  for (int draw = 0; draw < 500; ++draw) {
    std::uint32_t attempts = c.before;
    const nanoseconds delay = backoff_delay(attempts);
    ASSERT_EQ(attempts, c.after);
    ASSERT_GE(delay, c.low) << delay.count();
    ASSERT_LE(delay, c.high) << delay.count();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BackoffStep,
    ::testing::Values(StepCase{"First", 0, 1, 200ms, 300ms}, StepCase{"Second", 1, 2, 400ms, 600ms},
                      StepCase{"Fifth", 4, 5, 3200ms, 4800ms}, StepCase{"Sixth", 5, 6, 4s, 6s},
                      StepCase{"Later", 99, 100, 4s, 6s},
                      StepCase{"JustBelowTheTop", kMax - 1, kMax, 4s, 6s},
                      StepCase{"AtTheTopStaysThere", kMax, kMax, 4s, 6s}),
    [](const ::testing::TestParamInfo<StepCase>& p) { return std::string(p.param.name); });

TEST(BackoffStep, SpreadsItsDelays) {
  // The jitter is real: a run of first back-offs is not one repeated value, and spans most of
  // its range.
  nanoseconds low = nanoseconds::max();
  nanoseconds high = nanoseconds::min();
  for (int draw = 0; draw < 1000; ++draw) {
    std::uint32_t attempts = 0;
    const nanoseconds delay = backoff_delay(attempts);
    low = std::min(low, delay);
    high = std::max(high, delay);
  }
  EXPECT_LT(low, 210ms);
  EXPECT_GT(high, 290ms);
}

TEST(BackOff, IsARetryWithTheReasonAfterTheStepsDelay) {
  for (Problem problem :
       {Problem::Offline, Problem::ServerUnavailable, Problem::RecognizerUnavailable}) {
    std::uint32_t attempts = 2;
    const SessionOutcome outcome = back_off(problem, attempts);
    EXPECT_EQ(attempts, 3u);
    const auto* retry = std::get_if<SessionOutcome::Retry>(&outcome.value);
    ASSERT_NE(retry, nullptr) << ::testing::PrintToString(outcome);
    EXPECT_EQ(retry->reason, problem);
    EXPECT_GE(retry->after, 800ms);
    EXPECT_LE(retry->after, 1200ms);
  }
}

}  // namespace
}  // namespace hushmark::client
