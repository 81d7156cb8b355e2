// Refusals of the access token: the first reconnects at once, another one within the window
// backs off; every refusal moves the time of the last one.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "client/session/policy/decide_after_auth_expired.hpp"
#include "tests/client/session/policy/expected_outcome.hpp"

namespace hushmark::client::test {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// Any fixed point of the monotonic clock: the rule looks only at differences.
constexpr TimePoint kT0 = TimePoint{} + 1000h;

const ExpectedOutcome kReconnect = exactly({SessionOutcome::ReconnectNow{}});

struct AuthExpiredCase {
  const char* name;
  std::optional<std::chrono::nanoseconds> since_last;  // none: no refusal before
  std::uint32_t attempts;
  ExpectedOutcome expected;
  std::uint32_t attempts_after;
  std::chrono::nanoseconds window = kAuthExpiredWindow;
};
void PrintTo(const AuthExpiredCase& c, std::ostream* os) {
  *os << c.name;
}

class AuthExpired : public ::testing::TestWithParam<AuthExpiredCase> {};

TEST_P(AuthExpired, DecidesFromTheTimeSinceTheLastRefusal) {
  const auto& c = GetParam();
  std::optional<TimePoint> last;
  if (c.since_last) last = kT0 - *c.since_last;
  std::uint32_t attempts = c.attempts;
  const SessionOutcome outcome = decide_after_auth_expired(last, attempts, kT0, c.window);
  EXPECT_EQ(attempts, c.attempts_after);
  expect_outcome(outcome, c.expected, c.attempts_after);
  EXPECT_EQ(last, kT0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthExpired,
    ::testing::Values(
        AuthExpiredCase{"First", std::nullopt, 0, kReconnect, 0},
        AuthExpiredCase{"FirstKeepsTheCounter", std::nullopt, 3, kReconnect, 3},
        AuthExpiredCase{"SameInstant", 0s, 0, backs_off(Problem::ServerUnavailable), 1},
        AuthExpiredCase{"FiftyNineSeconds", 59s, 0, backs_off(Problem::ServerUnavailable), 1},
        // 59 whole seconds still.
        AuthExpiredCase{"JustUnderAMinute", 60s - 1ns, 2, backs_off(Problem::ServerUnavailable), 3},
        AuthExpiredCase{"ExactlyAMinute", 60s, 2, kReconnect, 2},
        AuthExpiredCase{"SixtyOneSeconds", 61s, 0, kReconnect, 0},
        AuthExpiredCase{"LongAgo", 10h, 0, kReconnect, 0},
        // A clock that reads earlier than the last refusal counts as recent.
        AuthExpiredCase{"ClockBehind", -1s, 0, backs_off(Problem::ServerUnavailable), 1},
        AuthExpiredCase{"ClockFarBehind", -2h, 0, backs_off(Problem::ServerUnavailable), 1},
        // The window is the caller's.
        AuthExpiredCase{"ShortWindowPassed", 150ms, 0, kReconnect, 0, 100ms},
        AuthExpiredCase{"ShortWindowNotPassed", 50ms, 0, backs_off(Problem::ServerUnavailable), 1,
                        100ms}),
    [](const ::testing::TestParamInfo<AuthExpiredCase>& p) { return std::string(p.param.name); });

// Two refusals at the given times, with none before them.
struct PairCase {
  const char* name;
  std::chrono::nanoseconds apart;
  ExpectedOutcome second;
  std::uint32_t attempts_after;
};
void PrintTo(const PairCase& c, std::ostream* os) {
  *os << c.name;
}

class AuthExpiredPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(AuthExpiredPair, FirstReconnectsThenTheSecondDecides) {
  const auto& c = GetParam();
  std::optional<TimePoint> last;
  std::uint32_t attempts = 0;
  expect_outcome(decide_after_auth_expired(last, attempts, kT0), kReconnect, 0);
  EXPECT_EQ(last, kT0);
  const TimePoint second = kT0 + c.apart;
  expect_outcome(decide_after_auth_expired(last, attempts, second), c.second, c.attempts_after);
  EXPECT_EQ(attempts, c.attempts_after);
  EXPECT_EQ(last, second);
}

INSTANTIATE_TEST_SUITE_P(Pairs, AuthExpiredPair,
                         ::testing::Values(PairCase{"FiftyNineSecondsApart", 59s,
                                                    backs_off(Problem::ServerUnavailable), 1},
                                           PairCase{"SixtyOneSecondsApart", 61s, kReconnect, 0}),
                         [](const ::testing::TestParamInfo<PairCase>& p) {
                           return std::string(p.param.name);
                         });

TEST(AuthExpired, MeasuresFromTheLatestRefusalNotTheFirst) {
  std::optional<TimePoint> last;
  std::uint32_t attempts = 0;
  (void)decide_after_auth_expired(last, attempts, kT0);
  // 61 s later: a reconnect, and the clock of the rule starts again there.
  expect_outcome(decide_after_auth_expired(last, attempts, kT0 + 61s), kReconnect, 0);
  // 59 s after that one, 120 s after the first: backs off.
  expect_outcome(decide_after_auth_expired(last, attempts, kT0 + 120s),
                 backs_off(Problem::ServerUnavailable), 1);
  // A refusal that backed off moves the time too: 30 s later is again within the window.
  expect_outcome(decide_after_auth_expired(last, attempts, kT0 + 150s),
                 backs_off(Problem::ServerUnavailable), 2);
  EXPECT_EQ(attempts, 2u);
  EXPECT_EQ(last, kT0 + 150s);
}

}  // namespace
}  // namespace hushmark::client::test
