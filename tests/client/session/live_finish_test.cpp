// How a connection ends for each outcome, and the 60 s rule that starts the back-off over.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "client/session/live_finish.hpp"
#include "tests/client/session/live_test_support.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using testing::kT0;

// Pins down two rules for a connection that is over: what finishing_for prescribes for each
// outcome, and when resets_attempts lets the back-off start over. The first runs as a
// parameterized suite that compares a whole Finishing value per outcome; the second loops over
// durations measured from the fixed time kT0. Neither needs a real connection or a running clock.
struct FinishCase {
  const char* name;
  SessionOutcome outcome;
  Finishing expected;
};

class FinishingTable : public ::testing::TestWithParam<FinishCase> {};

TEST_P(FinishingTable, Table) {
  EXPECT_EQ(finishing_for(GetParam().outcome), GetParam().expected);
}

SessionOutcome status(SessionStatus s) {
  return SessionOutcome{SessionOutcome::EnterStatus{std::move(s)}};
}
// The wait is the same in each Retry row, so whatever differs between those rows comes from the
// problem alone.
SessionOutcome retry(Problem p) {
  return SessionOutcome{SessionOutcome::Retry{1500ms, p}};
}

// Telemetry follows the kind of outcome: awaited for a status or an immediate reconnect, none for
// a retry, limited for a halt or a stop. Release goes with the Offline retry and with Stop, Close
// with the rest. The last flag is true in the three status rows alone.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, FinishingTable,
    ::testing::Values(FinishCase{"SignedOut",
                                 status({SessionStatus::SignedOut{}}),
                                 {FinalTelemetry::Awaited, ConnectionEnd::Close, true}},
                      FinishCase{"NoAudio",
                                 status({SessionStatus::NoAudio{}}),
                                 {FinalTelemetry::Awaited, ConnectionEnd::Close, true}},
                      FinishCase{"Disabled",
                                 status({SessionStatus::Disabled{}}),
                                 {FinalTelemetry::Awaited, ConnectionEnd::Close, true}},
                      FinishCase{"ReconnectNow",
                                 SessionOutcome{SessionOutcome::ReconnectNow{}},
                                 {FinalTelemetry::Awaited, ConnectionEnd::Close, false}},
                      FinishCase{"RetryOffline",
                                 retry(Problem::Offline),
                                 {FinalTelemetry::None, ConnectionEnd::Release, false}},
                      FinishCase{"RetryServer",
                                 retry(Problem::ServerUnavailable),
                                 {FinalTelemetry::None, ConnectionEnd::Close, false}},
                      FinishCase{"RetryRecognizer",
                                 retry(Problem::RecognizerUnavailable),
                                 {FinalTelemetry::None, ConnectionEnd::Close, false}},
                      FinishCase{"RetryInUse",
                                 retry(Problem::AccountInUse),
                                 {FinalTelemetry::None, ConnectionEnd::Close, false}},
                      FinishCase{"RetryRateLimited",
                                 retry(Problem::RateLimited),
                                 {FinalTelemetry::None, ConnectionEnd::Close, false}},
                      FinishCase{"HaltQuota",
                                 SessionOutcome{SessionOutcome::Halt{HaltReason::QuotaExhausted}},
                                 {FinalTelemetry::Limited, ConnectionEnd::Close, false}},
                      FinishCase{"HaltDevice",
                                 SessionOutcome{SessionOutcome::Halt{HaltReason::DeviceLimit}},
                                 {FinalTelemetry::Limited, ConnectionEnd::Close, false}},
                      FinishCase{"Stop",
                                 SessionOutcome{SessionOutcome::Stop{}},
                                 {FinalTelemetry::Limited, ConnectionEnd::Release, false}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ResetsAttempts, FromSixtySecondsOn) {
  struct Case {
    // Held in nanoseconds so that rows can sit one tick to either side of the limit.
    std::chrono::nanoseconds lasted;
    bool resets;
  };
  // The limit is inclusive: 60 s less 1 ns keeps the count, exactly 60 s resets it.
  for (const Case& c : {Case{0ns, false}, Case{59900ms, false}, Case{60s - 1ns, false},
                        Case{60s, true}, Case{60s + 1ns, true}, Case{3600s, true},
                        // A clock that reads before the start never counts as a long connection.
                        Case{-1s, false}}) {
    // The last argument is the limit itself. The duration is printed because these rows have no
    // name.
    EXPECT_EQ(resets_attempts(kT0, kT0 + c.lasted, 60s), c.resets) << c.lasted.count() << " ns";
  }
}

}  // namespace
}  // namespace hushmark::client
