// The outcome a live connection's end gives: outcomes as they stand, the back-off and the
// refusals by the policy, and none for an expired token, which needs the token forgotten first.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "client/session/live_end_outcome.hpp"
#include "tests/client/session/live_test_support.hpp"
#include "tests/client/session/policy/expected_outcome.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using test::backs_off;
using test::exactly;
using test::no_outcome;
using R = RefusalReason;

// Checks how outcome_of turns a connection's end into a session outcome, and what it does to the
// count of attempts on the way. Each row gives an end and the count before it; the test calls
// outcome_of once, then compares both the outcome and the count it leaves. Only the ends that back
// off raise the count, by one.
struct EndCase {
  const char* name;
  LiveEnd end;
  std::uint32_t attempts_before;
  test::ExpectedOutcome expected;
  std::uint32_t attempts_after;
};
// gtest finds this by argument-dependent lookup and prints the row's name; without it a failure
// would show the parameter as raw bytes.
void PrintTo(const EndCase& c, std::ostream* out) {
  *out << c.name;
}

class LiveEndOutcome : public ::testing::TestWithParam<EndCase> {};

TEST_P(LiveEndOutcome, Table) {
  const EndCase& c = GetParam();
  // outcome_of changes the count through its argument and the parameter is const, so the test
  // works on a copy. expect_outcome then gets the count as it stands after the change.
  std::uint32_t attempts = c.attempts_before;
  const auto outcome = outcome_of(c.end, 3, attempts);
  test::expect_outcome(outcome, c.expected, attempts);
  EXPECT_EQ(attempts, c.attempts_after);
}

LiveEnd refused(R reason) {
  return LiveEnd{LiveEnd::Refused{std::move(reason)}};
}

const SessionOutcome kSignedOut{
    SessionOutcome::EnterStatus{SessionStatus{SessionStatus::SignedOut{}}}};

// SessionExists is also a Retry, but with a fixed 3 s wait: its count stays at 2, where
// FifthBackOff goes from 4 to 5. The row names become part of the test names, so they must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Ends, LiveEndOutcome,
    ::testing::Values(
        EndCase{"OutcomeAsItStands", LiveEnd::outcome(kSignedOut, "x"), 2, exactly(kSignedOut), 2},
        EndCase{"ReconnectNow", LiveEnd::reconnect_now(), 2,
                exactly(SessionOutcome{SessionOutcome::ReconnectNow{}}), 2},
        EndCase{"Stop", LiveEnd::stop(), 0, exactly(SessionOutcome{SessionOutcome::Stop{}}), 0},
        EndCase{"FirstBackOff", LiveEnd::back_off_offline("w"), 0, backs_off(Problem::Offline), 1},
        EndCase{"FifthBackOff", LiveEnd::back_off_offline(), 4, backs_off(Problem::Offline), 5},
        EndCase{"AuthExpiredIsLeftToItsHandling", LiveEnd{LiveEnd::AuthExpired{}}, 2, no_outcome(),
                2},
        EndCase{"SessionExists", refused(R{R::SessionExists{}}), 2,
                exactly(SessionOutcome{SessionOutcome::Retry{3s, Problem::AccountInUse}}), 2},
        EndCase{"DeviceLimit", refused(R{R::DeviceLimit{}}), 2,
                exactly(SessionOutcome{SessionOutcome::Halt{HaltReason::DeviceLimit}}), 2},
        EndCase{"QuotaExceeded", refused(R{R::QuotaExceeded{}}), 2,
                exactly(SessionOutcome{SessionOutcome::Halt{HaltReason::QuotaExhausted}}), 2},
        EndCase{"RecognizerUnavailable", refused(R{R::RecognizerUnavailable{}}), 0,
                backs_off(Problem::RecognizerUnavailable), 1},
        EndCase{"ServerMessage", refused(R{R::Server{"maintenance"}}), 0,
                backs_off(Problem::ServerUnavailable), 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace hushmark::client
