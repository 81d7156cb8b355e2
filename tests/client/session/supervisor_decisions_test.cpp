// The supervisor's decisions, from tables: what each outcome publishes and waits for, what a
// token answer does to the attempt, what each event does to a wait, and when a halted session
// asks for its quota and what the answer means. Also the hold rule.

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/session/session_readiness.hpp"
#include "client/session/supervisor_decisions.hpp"
#include "tests/client/session/policy/outcome_printing.hpp"

namespace hushmark::client {

inline void PrintTo(const AfterOutcome& a, std::ostream* os) {
  *os << "{hold " << static_cast<int>(a.hold) << ", halt "
      << (a.store_halt ? std::string(to_string(*a.store_halt)) : "none") << ", publish "
      << (a.publish ? to_string(*a.publish) : "none") << ", wait ";
  if (a.wait)
    *os << a.wait->duration.count() << "ns " << (a.wait->kind == WaitKind::Status ? "S" : "B");
  else
    *os << "none";
  *os << ", stop " << a.stop << "}";
}

inline void PrintTo(const WaitDecision& d, std::ostream* os) {
  *os << "{then " << static_cast<int>(d.then) << ", flag " << d.take_recheck_flag << ", refresh "
      << d.refresh_properties << ", settings " << d.apply_settings << ", hold " << d.apply_hold_rule
      << ", audio " << d.push_audio << "}";
}

}  // namespace hushmark::client

namespace hushmark::client::test {
namespace {

using namespace std::chrono_literals;
using Hold = AfterOutcome::Hold;
using Then = WaitDecision::Then;
using TimePoint = std::chrono::steady_clock::time_point;

template <class Case>
std::string name_of(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

struct OutcomeCase {
  std::string name;
  friend void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }
  SessionOutcome outcome;
  AfterOutcome expected;
};

SessionTimings short_timings() {
  SessionTimings t;
  t.status_wait = 70ms;
  t.halt_wait = 9s;
  return t;
}

class PlanAfterOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(PlanAfterOutcome, PublishesAndWaitsAsTheOutcomeAsks) {
  EXPECT_EQ(plan_after_outcome(GetParam().outcome, short_timings()), GetParam().expected);
}

const SessionStatus kStandby{SessionStatus::Standby{}};

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PlanAfterOutcome,
    ::testing::Values(OutcomeCase{"EnterStatusLiftsTheHoldAndWaitsTheStatusWait",
                                  {SessionOutcome::EnterStatus{kStandby}},
                                  {Hold::None, std::nullopt, kStandby,
                                   PlannedWait{70ms, WaitKind::Status}}},
                      OutcomeCase{"ReconnectNowDoesNothingAndGoesOnAtOnce",
                                  {SessionOutcome::ReconnectNow{}},
                                  {Hold::Keep, std::nullopt, std::nullopt, std::nullopt, false}},
                      OutcomeCase{"RetryShowsRetryingKeepsTheHoldAndBacksOff",
                                  {SessionOutcome::Retry{1234ms, Problem::RateLimited}},
                                  {Hold::Keep, std::nullopt,
                                   SessionStatus{SessionStatus::Retrying{Problem::RateLimited}},
                                   PlannedWait{1234ms, WaitKind::BackOff}}},
                      OutcomeCase{"HaltAppliesTheHoldRuleStoresTheRecordAndWaitsTheHaltWait",
                                  {SessionOutcome::Halt{HaltReason::DeviceLimit}},
                                  {Hold::Rule, HaltReason::DeviceLimit,
                                   SessionStatus{SessionStatus::Halted{HaltReason::DeviceLimit}},
                                   PlannedWait{9s, WaitKind::BackOff}}},
                      OutcomeCase{"StopEndsWithNothingPublished",
                                  {SessionOutcome::Stop{}},
                                  {Hold::Keep, std::nullopt, std::nullopt, std::nullopt, true}}),
    name_of<OutcomeCase>);

struct TokenCase {
  std::string name;
  friend void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }
  AccessTokenOutcome answer;
  std::uint32_t attempts;
  std::optional<SessionOutcome> expected;
};

class AfterAccessToken : public ::testing::TestWithParam<TokenCase> {};

TEST_P(AfterAccessToken, GoesOnOnlyWithATokenAndNeverRetriesAtOnce) {
  EXPECT_EQ(decide_after_access_token(GetParam().answer, GetParam().attempts), GetParam().expected);
}

SessionOutcome retry_unavailable(std::chrono::nanoseconds after) {
  return {SessionOutcome::Retry{after, Problem::ServerUnavailable}};
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AfterAccessToken,
    ::testing::Values(TokenCase{"TokenGoesOn", AccessTokenOutcome::Token{"t"}, 3, std::nullopt},
                      TokenCase{"SignedOutShowsSignedOut", AccessTokenOutcome::SignedOut{}, 0,
                                SessionOutcome{SessionOutcome::EnterStatus{
                                    SessionStatus{SessionStatus::SignedOut{}}}}},
                      TokenCase{"ALongWaitIsKept", AccessTokenOutcome::RetryAfter{7s}, 2,
                                retry_unavailable(7s)},
                      // A zero wait, allowed by the service, would retry at once and hammer it.
                      TokenCase{"AZeroWaitBecomesTheFirstBackOff",
                                AccessTokenOutcome::RetryAfter{0s}, 0, retry_unavailable(250ms)},
                      TokenCase{"AShortWaitBecomesTheCurrentBackOff",
                                AccessTokenOutcome::RetryAfter{100ms}, 3, retry_unavailable(1s)},
                      TokenCase{"TheBackOffStaysCapped", AccessTokenOutcome::RetryAfter{0s}, 40,
                                retry_unavailable(5s)}),
    name_of<TokenCase>);

struct WaitCase {
  std::string name;
  friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
  WaitKind kind;
  WaitEvent event;
  bool closed;
  bool halt_held;
  WaitDecision expected;
};

class WaitEvents : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitEvents, EachEventActsAndEndsOrGoesOn) {
  const auto& c = GetParam();
  EXPECT_EQ(decide_wait_event(c.kind, c.event, c.closed, c.halt_held), c.expected);
}

constexpr auto S = WaitKind::Status;
constexpr auto B = WaitKind::BackOff;
WaitDecision then(Then t) {
  WaitDecision d;
  d.then = t;
  return d;
}
WaitDecision wake() {
  auto d = then(Then::NextAttempt);
  d.take_recheck_flag = true;
  return d;
}
WaitDecision account() {
  auto d = then(Then::NextAttempt);
  d.refresh_properties = true;
  return d;
}
WaitDecision settings(bool hold) {
  auto d = then(Then::NextAttempt);
  d.apply_settings = true;
  d.apply_hold_rule = hold;
  return d;
}
WaitDecision audio() {
  auto d = then(Then::WaitAgain);
  d.push_audio = true;
  return d;
}

INSTANTIATE_TEST_SUITE_P(
    Events, WaitEvents,
    ::testing::Values(
        WaitCase{"CancelledStops", B, WaitEvent::Cancelled, false, true, then(Then::Stop)},
        WaitCase{"DeadlineStartsTheNextAttempt", S, WaitEvent::Deadline, false, false,
                 then(Then::NextAttempt)},
        WaitCase{"WakeTakesTheFlagAndGoesOn", S, WaitEvent::Wake, false, false, wake()},
        WaitCase{"WakeInABackOffToo", B, WaitEvent::Wake, false, true, wake()},
        WaitCase{"TickInAStatusWaitWaitsAgain", S, WaitEvent::Tick, false, false,
                 then(Then::WaitAgain)},
        WaitCase{"TickInABackOffChecksReadiness", B, WaitEvent::Tick, false, false,
                 then(Then::NextAttemptUnlessReady)},
        WaitCase{"AccountChangeRefreshesAndGoesOn", S, WaitEvent::AccountChanged, false, false,
                 account()},
        WaitCase{"AccountSenderGoneStops", B, WaitEvent::AccountChanged, true, false,
                 then(Then::Stop)},
        WaitCase{"SettingsInAStatusWaitLeaveTheHold", S, WaitEvent::SettingsChanged, false, true,
                 settings(false)},
        WaitCase{"SettingsInABackOffWithoutHaltLeaveTheHold", B, WaitEvent::SettingsChanged, false,
                 false, settings(false)},
        WaitCase{"SettingsWhileHaltedApplyTheHoldRule", B, WaitEvent::SettingsChanged, false, true,
                 settings(true)},
        WaitCase{"SettingsCellClosedStops", B, WaitEvent::SettingsChanged, true, true,
                 then(Then::Stop)},
        WaitCase{"AudioIsBufferedAndTheWaitGoesOn", B, WaitEvent::Audio, false, false, audio()},
        WaitCase{"AudioChannelClosedStops", S, WaitEvent::Audio, true, false, then(Then::Stop)}),
    name_of<WaitCase>);

constexpr TimePoint kT0 = TimePoint{} + 1000h;

struct AskCase {
  std::string name;
  friend void PrintTo(const AskCase& c, std::ostream* os) { *os << c.name; }
  bool requested;
  std::optional<TimePoint> last;
  TimePoint now;
  bool expected;
};

class HaltAsksQuota : public ::testing::TestWithParam<AskCase> {};

TEST_P(HaltAsksQuota, AtMostEveryDebounceUnlessAsked) {
  const auto& c = GetParam();
  EXPECT_EQ(halt_should_ask_quota(c.requested, c.last, c.now, 5s), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Times, HaltAsksQuota,
    ::testing::Values(AskCase{"NeverAskedAsks", false, std::nullopt, kT0, true},
                      AskCase{"JustAskedWaits", false, kT0, kT0 + 1s, false},
                      AskCase{"JustUnderFiveSecondsWaits", false, kT0, kT0 + 5s - 1ns, false},
                      AskCase{"FiveSecondsAsks", false, kT0, kT0 + 5s, true},
                      AskCase{"AClockThatWentBackWaits", false, kT0, kT0 - 1h, false},
                      AskCase{"TheButtonAsksAtOnce", true, kT0, kT0, true},
                      AskCase{"TheButtonEvenWithAClockThatWentBack", true, kT0, kT0 - 1s, true}),
    name_of<AskCase>);

struct VerdictCase {
  std::string name;
  friend void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }
  HaltReason reason;
  std::optional<QuotaInfo> quota;
  HaltVerdict expected;
};

class HaltVerdictFromQuota : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(HaltVerdictFromQuota, TimeLeftEndsTheHaltExceptAFreeDeviceLimit) {
  const auto& c = GetParam();
  EXPECT_EQ(halt_verdict_from_quota(c.reason, c.quota), c.expected);
}

QuotaInfo quota(std::string tier, std::chrono::nanoseconds remaining,
                std::chrono::nanoseconds purchased) {
  return {"e@x", std::move(tier), remaining, purchased};
}

constexpr auto kGo = HaltVerdict::GoOn;
constexpr auto kStay = HaltVerdict::StayHalted;
constexpr auto kQuota = HaltReason::QuotaExhausted;
constexpr auto kDevice = HaltReason::DeviceLimit;

INSTANTIATE_TEST_SUITE_P(
    Answers, HaltVerdictFromQuota,
    ::testing::Values(
        VerdictCase{"NoAnswerStays", kQuota, std::nullopt, kStay},
        VerdictCase{"TimeLeftGoesOn", kQuota, quota("pro", 1s, 0s), kGo},
        VerdictCase{"ANanosecondLeftGoesOn", kQuota, quota("free", 1ns, 0s), kGo},
        VerdictCase{"NoTimeLeftStays", kQuota, quota("pro", 0s, 10s), kStay},
        VerdictCase{"FreeDeviceLimitStaysWithTimeLeft", kDevice, quota("free", 60s, 0s), kStay},
        VerdictCase{"FreeDeviceLimitWithPurchasedTimeGoesOn", kDevice, quota("free", 60s, 1s), kGo},
        VerdictCase{"DeviceLimitOnAnotherTierGoesOn", kDevice, quota("pro", 60s, 0s), kGo},
        VerdictCase{"TheTierIsComparedExactly", kDevice, quota("Free", 60s, 0s), kGo},
        VerdictCase{"DeviceLimitWithoutTimeStays", kDevice, quota("pro", 0s, 0s), kStay}),
    name_of<VerdictCase>);

struct HoldCase {
  std::string name;
  friend void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }
  std::int64_t before;
  bool mute_unchecked;
  std::int64_t after;
};

class HoldRule : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HoldRule, SetsNoneOrStartsAtZeroAndKeepsASetHold) {
  HoldPosition hold;
  hold.store(GetParam().before);
  apply_hold_rule(hold, GetParam().mute_unchecked);
  EXPECT_EQ(hold.load(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, HoldRule,
                         ::testing::Values(HoldCase{"NoneStartsAtZero", -1, true, 0},
                                           HoldCase{"ASetHoldStays", 4800, true, 4800},
                                           HoldCase{"ZeroStays", 0, true, 0},
                                           HoldCase{"OffLiftsASetHold", 4800, false, -1},
                                           HoldCase{"OffKeepsNone", -1, false, -1}),
                         name_of<HoldCase>);

}  // namespace
}  // namespace hushmark::client::test
