// Whether a session may go live: the conditions in their order, which host questions each
// needs, the 3 s rule on the last audio, and the signed-in account's e-mail.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "client/session/readiness.hpp"
#include "client/session/session_timings.hpp"
#include "tests/support/recording_host.hpp"

namespace hushmark::client {

// Stands outside the unnamed namespace below because gtest finds it by argument-dependent lookup
// on SessionStatus, which does not look in there. It also serves the std::optional<SessionStatus>
// values that the tests compare.
inline void PrintTo(const SessionStatus& status, std::ostream* os) {
  *os << to_string(status);
}

namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;
using Questions = hushmark::testing::RecordingHost::Questions;

// A fixed time in place of the real clock, so the boundary cases are exact to the nanosecond. It
// lies far enough from the clock's epoch that an arrival an hour earlier is still a positive time.
constexpr TimePoint kNow = TimePoint{} + 500h;
// Taken from the session's defaults, while the table below spells out 3 s: changing the default
// breaks the cases around that boundary.
const std::chrono::nanoseconds kNoAudioAfter = SessionTimings{}.no_audio_after;

// The account for the cases that are about a later condition, since it passes the first one.
const AccountState kSignedIn = AccountState::SignedIn{"e@x", Plan{"pro", 60s}};
const SessionStatus kConnecting{SessionStatus::Connecting{}};
const SessionStatus kSignedOut{SessionStatus::SignedOut{}};
const SessionStatus kDisabled{SessionStatus::Disabled{}};
// Expected for two different conditions, a muted parent and a parent off the air. The status
// cannot tell which one stopped the check; the question counts can, (1, 1, 0) against (1, 1, 1).
const SessionStatus kStandby{SessionStatus::Standby{}};
const SessionStatus kNoAudio{SessionStatus::NoAudio{}};

// The host's questions asked: filter_enabled, parent_muted, parent_on_air.
Questions asked(int enabled, int muted, int on_air) {
  // The last two counts are fixed at zero, so comparing with this also fails if a readiness check
  // asks the host either of its other two questions.
  return {enabled, muted, on_air, 0, 0};
}

// The rows fill this by position, and four flags in a row are easy to swap without a compile
// error: "true, false, true, false" reads as enabled, not muted, on the air, not always active.
struct ReadinessCase {
  const char* name;
  AccountState account;
  bool enabled;
  bool muted;
  bool on_air;
  bool always_active;
  std::optional<std::chrono::nanoseconds> since_arrival;  // none: no audio yet
  std::optional<SessionStatus> expected;                  // none: ready
  Questions questions;
};
// Without this, gtest would show a failing parameter as the bytes of the struct.
void PrintTo(const ReadinessCase& c, std::ostream* os) {
  *os << c.name;
}

// Holds no state: each case builds its own account cell and host, so no counts carry over from one
// case to the next.
class Readiness : public ::testing::TestWithParam<ReadinessCase> {};

// Checks both the answer and how far the check went to reach it.
TEST_P(Readiness, GivesTheFirstFailedConditionsStatus) {
  const auto& c = GetParam();
  // The sender goes unused here, but the binding keeps it alive until the test ends.
  auto [sender, receiver] = LatestValue<AccountState>::create(c.account);
  hushmark::testing::RecordingHost host;
  host.enabled = c.enabled;
  host.muted = c.muted;
  host.on_air = c.on_air;
  std::optional<TimePoint> last_arrival;
  // Stays empty when the case has no audio yet. An age of 3s gives kNow - 3s, and the negative age
  // -5s gives an arrival 5 s after kNow.
  if (c.since_arrival) last_arrival = kNow - *c.since_arrival;
  EXPECT_EQ(check_readiness(receiver, host, c.always_active, last_arrival, kNow, kNoAudioAfter),
            c.expected);
  // Pins the order of the conditions as well as the early stop: DisabledAndMuted expects (1, 0,
  // 0), so asking about muting before the filter fails even if the status comes out right.
  EXPECT_EQ(host.asked(), c.questions);
}

// Everything but the condition a case is about is ready: signed in, enabled, audible, on air,
// audio a moment ago.
INSTANTIATE_TEST_SUITE_P(
    Conditions, Readiness,
    ::testing::Values(
        // 1. The account.
        ReadinessCase{"Loading", AccountState::Loading{}, true, false, true, false, 0s, kConnecting,
                      asked(0, 0, 0)},
        ReadinessCase{"SignedOut", AccountState::SignedOut{}, true, false, true, false, 0s,
                      kSignedOut, asked(0, 0, 0)},
        ReadinessCase{"SignedOutExpired", AccountState::SignedOut{SignOutReason::Expired}, true,
                      false, true, false, 0s, kSignedOut, asked(0, 0, 0)},
        ReadinessCase{"LinkingWithoutCode", AccountState::Linking{}, true, false, true, false, 0s,
                      kSignedOut, asked(0, 0, 0)},
        ReadinessCase{"LinkingWithCode", AccountState::Linking{"ABCD-EFGH", "https://s/l"}, true,
                      false, true, false, 0s, kSignedOut, asked(0, 0, 0)},
        ReadinessCase{"SignedOutAndDisabled", AccountState::SignedOut{}, false, true, false, false,
                      std::nullopt, kSignedOut, asked(0, 0, 0)},
        ReadinessCase{"SignedInWithoutPlan", AccountState::SignedIn{"e@x", std::nullopt}, true,
                      false, true, false, 0s, std::nullopt, asked(1, 1, 1)},
        // 2. The filter: a disabled filter asks nothing further.
        ReadinessCase{"Disabled", kSignedIn, false, false, true, false, 0s, kDisabled,
                      asked(1, 0, 0)},
        ReadinessCase{"DisabledAndMuted", kSignedIn, false, true, false, false, std::nullopt,
                      kDisabled, asked(1, 0, 0)},
        // 3. A muted parent.
        ReadinessCase{"Muted", kSignedIn, true, true, true, false, 0s, kStandby, asked(1, 1, 0)},
        ReadinessCase{"MutedAlwaysActive", kSignedIn, true, true, false, true, 0s, kStandby,
                      asked(1, 1, 0)},
        // 4. Off the air, unless always active, which does not ask.
        ReadinessCase{"OffAir", kSignedIn, true, false, false, false, 0s, kStandby, asked(1, 1, 1)},
        ReadinessCase{"OffAirAlwaysActive", kSignedIn, true, false, false, true, 0s, std::nullopt,
                      asked(1, 1, 0)},
        ReadinessCase{"OnAirAlwaysActive", kSignedIn, true, false, true, true, 0s, std::nullopt,
                      asked(1, 1, 0)},
        ReadinessCase{"OffAirAndNoAudio", kSignedIn, true, false, false, false, std::nullopt,
                      kStandby, asked(1, 1, 1)},
        // 5. No audio since the session started.
        ReadinessCase{"NoAudioYet", kSignedIn, true, false, true, false, std::nullopt, kNoAudio,
                      asked(1, 1, 1)},
        ReadinessCase{"NoAudioYetAlwaysActive", kSignedIn, true, false, false, true, std::nullopt,
                      kNoAudio, asked(1, 1, 0)},
        // 6. The last audio 3 s or more ago.
        ReadinessCase{"AudioExactlyThreeSecondsAgo", kSignedIn, true, false, true, false, 3s,
                      kNoAudio, asked(1, 1, 1)},
        ReadinessCase{"AudioAnHourAgo", kSignedIn, true, false, true, false, 1h, kNoAudio,
                      asked(1, 1, 1)},
        ReadinessCase{"AudioJustUnderThreeSecondsAgo", kSignedIn, true, false, true, false,
                      3s - 1ns, std::nullopt, asked(1, 1, 1)},
        // 7. Ready.
        ReadinessCase{"AudioTwoPointNineSecondsAgo", kSignedIn, true, false, true, false, 2900ms,
                      std::nullopt, asked(1, 1, 1)},
        ReadinessCase{"AudioNow", kSignedIn, true, false, true, false, 0s, std::nullopt,
                      asked(1, 1, 1)},
        // A clock that reads earlier than the last arrival counts as recent.
        ReadinessCase{"ClockBehindTheLastArrival", kSignedIn, true, false, true, false, -5s,
                      std::nullopt, asked(1, 1, 1)}),
    [](const ::testing::TestParamInfo<ReadinessCase>& p) { return std::string(p.param.name); });

// With a 100 ms limit, audio 150 ms old is too old and audio 50 ms old is recent. Under the
// default limit both would be ready, so a check that ignored its argument would fail the first
// expectation.
TEST(Readiness, NoAudioAfterIsTheCallers) {
  auto [sender, receiver] = LatestValue<AccountState>::create(kSignedIn);
  hushmark::testing::RecordingHost host;
  EXPECT_EQ(check_readiness(receiver, host, false, kNow - 150ms, kNow, 100ms), kNoAudio);
  EXPECT_EQ(check_readiness(receiver, host, false, kNow - 50ms, kNow, 100ms), std::nullopt);
}

// Uses one receiver throughout, as reading must not use up the change that something else may be
// waiting for.
TEST(Readiness, ReadsTheCurrentAccountWithoutMarkingItSeen) {
  auto [sender, receiver] = LatestValue<AccountState>::create(AccountState::Loading{});
  hushmark::testing::RecordingHost host;
  EXPECT_EQ(check_readiness(receiver, host, false, kNow, kNow, kNoAudioAfter), kConnecting);
  sender.send(kSignedIn);
  EXPECT_EQ(check_readiness(receiver, host, false, kNow, kNow, kNoAudioAfter), std::nullopt);
  // The session's wait for an account change must still see this one.
  EXPECT_TRUE(receiver.has_changed());
  // Sent while the change before it is still unseen: the check must give the newest value, not the
  // first unseen one.
  sender.send(AccountState::SignedOut{});
  EXPECT_EQ(check_readiness(receiver, host, false, kNow, kNow, kNoAudioAfter), kSignedOut);
}

// The counts add up over the three calls: (1, 1, 1) when ready, (1, 1, 0) when muted and (1, 0, 0)
// when disabled make (3, 2, 1). An answer remembered from an earlier call would break both the
// statuses and the sum.
TEST(Readiness, AsksTheHostAgainEachTime) {
  auto [sender, receiver] = LatestValue<AccountState>::create(kSignedIn);
  hushmark::testing::RecordingHost host;
  EXPECT_EQ(check_readiness(receiver, host, false, kNow, kNow, kNoAudioAfter), std::nullopt);
  host.muted = true;
  EXPECT_EQ(check_readiness(receiver, host, false, kNow, kNow, kNoAudioAfter), kStandby);
  host.muted = false;
  host.enabled = false;
  EXPECT_EQ(check_readiness(receiver, host, false, kNow, kNow, kNoAudioAfter), kDisabled);
  EXPECT_EQ(host.asked(), asked(3, 2, 1));
}

// An email of std::nullopt means that no account is signed in, which is not the same as an empty
// string.
struct EmailCase {
  const char* name;
  AccountState account;
  std::optional<std::string> email;
};
void PrintTo(const EmailCase& c, std::ostream* os) {
  *os << c.name;
}

class CurrentAccountEmail : public ::testing::TestWithParam<EmailCase> {};

// Compares optionals, so an empty e-mail returned where none is expected fails, and so does the
// reverse.
TEST_P(CurrentAccountEmail, IsTheSignedInAccountsOnly) {
  auto [sender, receiver] = LatestValue<AccountState>::create(GetParam().account);
  EXPECT_EQ(current_account_email(receiver), GetParam().email);
}

// The mixed-case address must come back unchanged. In the last row std::string() is written out
// because {} would make an empty optional, meaning no e-mail.
INSTANTIATE_TEST_SUITE_P(
    States, CurrentAccountEmail,
    ::testing::Values(
        EmailCase{"Loading", AccountState::Loading{}, std::nullopt},
        EmailCase{"SignedOut", AccountState::SignedOut{SignOutReason::Blocked}, std::nullopt},
        EmailCase{"Linking", AccountState::Linking{"ABCD-EFGH", "https://s/l"}, std::nullopt},
        EmailCase{"SignedIn", AccountState::SignedIn{"Me@Example.org", Plan{"free", 1s}},
                  "Me@Example.org"},
        // Signed in with an empty e-mail is the empty text, which a halt record tells apart
        // from none.
        EmailCase{"SignedInEmptyEmail", AccountState::SignedIn{"", std::nullopt}, std::string()}),
    [](const ::testing::TestParamInfo<EmailCase>& p) { return std::string(p.param.name); });

// Reads through the same receiver after each send, so an address kept from an earlier call would
// show. Once the state is Linking the answer is none, not the last address known. The {} in
// SignedIn stands for no plan.
TEST(CurrentAccountEmail, FollowsTheCell) {
  auto [sender, receiver] = LatestValue<AccountState>::create(AccountState::SignedIn{"a@x", {}});
  EXPECT_EQ(current_account_email(receiver), "a@x");
  sender.send(AccountState::SignedIn{"b@x", {}});
  EXPECT_EQ(current_account_email(receiver), "b@x");
  sender.send(AccountState::Linking{});
  EXPECT_EQ(current_account_email(receiver), std::nullopt);
}

}  // namespace
}  // namespace hushmark::client
