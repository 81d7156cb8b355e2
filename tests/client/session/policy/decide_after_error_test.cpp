// The outcome of each kind of connection failure and refusal, with the attempt counter before
// and after, and the one log line the policy writes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "client/session/policy/decide_after_error.hpp"
#include "tests/client/session/policy/expected_outcome.hpp"
#include "tests/support/capture_log.hpp"

namespace hushmark::client::test {
namespace {

using namespace std::chrono_literals;
using E = LiveConnectError;
using R = RefusalReason;

// Rows that start here expect the counter to stay put: wrapping to 0 would restart the back-offs
// from the shortest wait.
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
// Shows up as \"session 7:\" in the expected log lines, so the two must change together.
constexpr std::uint64_t kSession = 7;
// For rows that must log nothing; the tests then require an empty log, not just the absence of a
// particular line.
const std::optional<std::string> kNoWarning;

// For the waits that are fixed and can be compared exactly. Rows that back off use backs_off
// instead, which names the problem but no wait.
SessionOutcome retry(std::chrono::nanoseconds after, Problem reason) {
  return {SessionOutcome::Retry{after, reason}};
}
SessionOutcome halt(HaltReason reason) {
  return {SessionOutcome::Halt{reason}};
}
// Wraps a refusal as a connection error, so the connect table can send the same reasons through
// decide_after_connect_error that the second table gives to decide_after_refusal directly.
E refused(R reason) {
  return {E::Refused{std::move(reason)}};
}

// One connection error with the attempt counter before and after it. The counter is part of the
// result: a back-off raises it, while fixed waits and halts must leave it alone.
struct ConnectCase {
  const char* name;
  E error;
  std::uint32_t attempts;
  // Either an exact outcome, a back-off for a given problem, or no outcome at all, which is what
  // an expired token gives here.
  ExpectedOutcome expected;
  std::uint32_t attempts_after;
  std::optional<std::string> warning;  // the one log line, when the case writes one
};
void PrintTo(const ConnectCase& c, std::ostream* os) {
  *os << c.name;
}

class ConnectError : public ::testing::TestWithParam<ConnectCase> {};

// Checks three results of one call: the counter changed through the reference, the outcome, and
// the log.
TEST_P(ConnectError, GivesItsOutcome) {
  const auto& c = GetParam();
  // Has to exist before the call under test, or the warning would be written before anything
  // captures it.
  hushmark::testing::CaptureLog log;
  // The parameter is const and the policy changes the counter in place, so it works on a copy.
  std::uint32_t attempts = c.attempts;
  const auto outcome = decide_after_connect_error(kSession, c.error, attempts);
  EXPECT_EQ(attempts, c.attempts_after);
  // The counter after the call goes in as well, since the length of a back-off depends on the step
  // reached.
  expect_outcome(outcome, c.expected, c.attempts_after);
  const auto records = log.records();
  if (!c.warning) {
    // The streamed message is evaluated only when the check fails, that is when there is a record,
    // so front() is never called on an empty list.
    EXPECT_TRUE(records.empty()) << records.front().message;
    return;
  }
  // An assertion that ends the test, because the lines below index the first record.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, log::Level::Warn);
  EXPECT_EQ(records[0].target, "client::session::policy");
  EXPECT_EQ(records[0].message, *c.warning);
}

// Back-off rows raise the counter by one, such as 3 to 4 for the connect timeout, except at the
// top, where it stays. Too many connections, an existing session, the device limit and the used-up
// quota keep it as it was. The expired token also keeps it and gives no outcome, leaving that
// decision to the caller. Only the Server refusal writes a warning.
INSTANTIATE_TEST_SUITE_P(
    Errors, ConnectError,
    ::testing::Values(
        ConnectCase{"Network", E::network("connection refused"), 0, backs_off(Problem::Offline), 1,
                    kNoWarning},
        ConnectCase{"ConnectTimeout", E::network(std::string(kConnectTimeout)), 3,
                    backs_off(Problem::Offline), 4, kNoWarning},
        ConnectCase{"AuthTimeout", E::network(std::string(kAuthTimeout)), 5,
                    backs_off(Problem::Offline), 6, kNoWarning},
        ConnectCase{"ClosedDuringAuth", E::network(std::string(kClosedDuringAuth)), 0,
                    backs_off(Problem::Offline), 1, kNoWarning},
        ConnectCase{"NetworkAtTheTop", E::network("reset"), kMax, backs_off(Problem::Offline), kMax,
                    kNoWarning},
        ConnectCase{"TooManyConnections",
                    {E::TooManyConnections{}},
                    2,
                    exactly(retry(kTooManyConnectionsWait, Problem::RateLimited)),
                    2,
                    kNoWarning},
        ConnectCase{"ServerAnswered500",
                    {E::ServerAnswered{"500"}},
                    0,
                    backs_off(Problem::ServerUnavailable),
                    1,
                    kNoWarning},
        ConnectCase{"ServerAnswered418",
                    {E::ServerAnswered{"418"}},
                    4,
                    backs_off(Problem::ServerUnavailable),
                    5,
                    kNoWarning},
        ConnectCase{"Protocol",
                    {E::Protocol{"unexpected message"}},
                    1,
                    backs_off(Problem::ServerUnavailable),
                    2,
                    kNoWarning},
        ConnectCase{"AuthExpired", refused({R::AuthExpired{}}), 4, no_outcome(), 4, kNoWarning},
        ConnectCase{"SessionExists", refused({R::SessionExists{}}), 1,
                    exactly(retry(kSessionExistsWait, Problem::AccountInUse)), 1, kNoWarning},
        ConnectCase{"DeviceLimit", refused({R::DeviceLimit{}}), 2,
                    exactly(halt(HaltReason::DeviceLimit)), 2, kNoWarning},
        ConnectCase{"QuotaExceeded", refused({R::QuotaExceeded{}}), 0,
                    exactly(halt(HaltReason::QuotaExhausted)), 0, kNoWarning},
        ConnectCase{"RecognizerUnavailable", refused({R::RecognizerUnavailable{}}), 0,
                    backs_off(Problem::RecognizerUnavailable), 1, kNoWarning},
        ConnectCase{"Server", refused({R::Server{"overloaded"}}), 0,
                    backs_off(Problem::ServerUnavailable), 1,
                    "session 7: server error: overloaded"}),
    [](const ::testing::TestParamInfo<ConnectCase>& p) { return std::string(p.param.name); });

// The table compares these waits through the constants themselves, so a changed constant would
// still pass there; the literal values are pinned here. The table's own tests run under the suite
// name Errors/ConnectError, so a plain test can share the fixture's name.
TEST(ConnectError, FixedWaitsAreExact) {
  EXPECT_EQ(kTooManyConnectionsWait, 15s);
  EXPECT_EQ(kSessionExistsWait, 3s);
}

// Like ConnectCase, but with the bare refusal reason, which goes to decide_after_refusal without
// the connection error around it.
struct RefusalCase {
  const char* name;
  R reason;
  std::uint32_t attempts;
  ExpectedOutcome expected;
  std::uint32_t attempts_after;
  std::optional<std::string> warning;
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// Unlike the connect path, this function returns an outcome for every reason, so even an expired
// token needs a row with one.
TEST_P(Refusal, GivesItsOutcome) {
  const auto& c = GetParam();
  hushmark::testing::CaptureLog log;
  std::uint32_t attempts = c.attempts;
  const SessionOutcome outcome = decide_after_refusal(kSession, c.reason, attempts);
  EXPECT_EQ(attempts, c.attempts_after);
  expect_outcome(outcome, c.expected, c.attempts_after);
  const auto messages = log.messages();
  if (c.warning) {
    // Exactly one line: a second warning for the same refusal would fail here, before the first
    // one is read.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], *c.warning);
    EXPECT_EQ(log.records()[0].level, log::Level::Warn);
    EXPECT_EQ(log.records()[0].target, "client::session::policy");
  } else {
    EXPECT_TRUE(messages.empty()) << messages.front();
  }
}

// The wait for an existing session is written as a literal 3 s here, not through its constant. The
// row with quotes, {} and %s shows that the message is never treated as a format string, and the
// empty message still leaves the full prefix with its trailing space. An expired token raises the
// counter from 0 to 1 here, while the connect table keeps it at 4.
INSTANTIATE_TEST_SUITE_P(
    Reasons, Refusal,
    ::testing::Values(RefusalCase{"SessionExists",
                                  {R::SessionExists{}},
                                  6,
                                  exactly(retry(3s, Problem::AccountInUse)),
                                  6,
                                  kNoWarning},
                      RefusalCase{"DeviceLimit",
                                  {R::DeviceLimit{}},
                                  3,
                                  exactly(halt(HaltReason::DeviceLimit)),
                                  3,
                                  kNoWarning},
                      RefusalCase{"QuotaExceeded",
                                  {R::QuotaExceeded{}},
                                  3,
                                  exactly(halt(HaltReason::QuotaExhausted)),
                                  3,
                                  kNoWarning},
                      RefusalCase{"RecognizerUnavailable",
                                  {R::RecognizerUnavailable{}},
                                  5,
                                  backs_off(Problem::RecognizerUnavailable),
                                  6,
                                  kNoWarning},
                      RefusalCase{"RecognizerUnavailableAtTheTop",
                                  {R::RecognizerUnavailable{}},
                                  kMax,
                                  backs_off(Problem::RecognizerUnavailable),
                                  kMax,
                                  kNoWarning},
                      RefusalCase{"Server",
                                  {R::Server{"model crashed"}},
                                  2,
                                  backs_off(Problem::ServerUnavailable),
                                  3,
                                  "session 7: server error: model crashed"},
                      // The service's words go into the line as they came, quotes and all.
                      RefusalCase{"ServerMessageUnchanged",
                                  {R::Server{"say \"no\" {} %s"}},
                                  0,
                                  backs_off(Problem::ServerUnavailable),
                                  1,
                                  "session 7: server error: say \"no\" {} %s"},
                      RefusalCase{"ServerEmptyMessage",
                                  {R::Server{""}},
                                  0,
                                  backs_off(Problem::ServerUnavailable),
                                  1,
                                  "session 7: server error: "},
                      // Not the policy's case (on_auth_expired forgets the token first); given
                      // anyway, it must not reconnect at once with the token that was refused.
                      RefusalCase{"AuthExpiredBacksOff",
                                  {R::AuthExpired{}},
                                  0,
                                  backs_off(Problem::ServerUnavailable),
                                  1,
                                  kNoWarning}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// The largest 64-bit number has to come out in full: narrowed to 32 bits it would print as
// 4294967295, and as a signed value as -1.
TEST(Refusal, TheSessionNumberIsTheCallersAsIs) {
  hushmark::testing::CaptureLog log;
  std::uint32_t attempts = 0;
  (void)decide_after_refusal(std::numeric_limits<std::uint64_t>::max(), {R::Server{"x"}}, attempts);
  // Comparing the whole list also proves that this was the only line written.
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"session 18446744073709551615: server error: x"}));
}

}  // namespace
}  // namespace hushmark::client::test
