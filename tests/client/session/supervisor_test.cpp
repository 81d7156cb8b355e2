// The supervisor end to end, up to going live: readiness statuses, the live slot, the access
// token, failed connections and refusals through the real fake live service, halts and their
// quota re-check through the fake HTTP service, waits ended by events, and stopping at every
// stage.

#include <chrono>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "client/connection/live_connect_error.hpp"
#include "client/session/live_slot.hpp"
#include "client/session/spawn_session.hpp"
#include "tests/client/auth/gated_session_store.hpp"
#include "tests/client/session/supervisor_fixture.hpp"

namespace hushmark::client::test {
namespace {

using Status = SessionStatus;
using testing::LiveAction;
using testing::LiveScript;

// Expected statuses, compared both with a handle's snapshot and, formatted by status_line(), with
// whole log lines, so a change to how a status is formatted reaches these tests too.
const Status kDisabled{Status::Disabled{}};
const Status kStandby{Status::Standby{}};
const Status kNoAudio{Status::NoAudio{}};
const Status kSignedOut{Status::SignedOut{}};
const Status kConnecting{Status::Connecting{}};
Status retrying(Problem p) {
  return Status{Status::Retrying{p}};
}
Status halted(HaltReason r) {
  return Status{Status::Halted{r}};
}

// Doubled braces are fmt's escape for literal ones. For example, refusal("device_limit") gives
// {"type":"auth_error","code":"device_limit","message":"no"}. The code goes in unescaped, so it
// must not contain quotes or backslashes.
std::string refusal(std::string_view code) {
  return fmt::format(R"({{"type":"auth_error","code":"{}","message":"no"}})", code);
}

// Answers the WebSocket upgrade itself with an HTTP error, so the attempt fails before an auth
// message can be sent. refused_with() is the counterpart that fails one step later.
LiveScript upgrade(unsigned status) {
  LiveScript script;
  script.upgrade_status = status;
  return script;
}
// The fake service counts the connection but leaves the upgrade open, so an attempt lasts until
// the 1500 ms connect limit of short_timings(). Tests use that window to look at a session in
// mid-attempt.
LiveScript never_answering() {
  LiveScript script;
  script.never_answer_upgrade = true;
  return script;
}
// The delay has to stay below the 1500 ms connect limit of short_timings() for the upgrade to
// succeed; the tests here use 400 ms and 500 ms.
LiveScript answering_after(std::chrono::milliseconds delay) {
  LiveScript script;
  script.upgrade_delay = delay;
  return script;
}

// ---- readiness ---------------------------------------------------------------------------

struct NotReadyCase {
  std::string name;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
  // struct's raw bytes.
  friend void PrintTo(const NotReadyCase& c, std::ostream* os) { *os << c.name; }
  // The first three are copied to the recording host before the session starts; `audio` says
  // whether a feeder runs from the beginning.
  bool enabled, muted, on_air, audio;
  Status expected;
};

class NotReady : public SupervisorTest, public ::testing::WithParamInterface<NotReadyCase> {};

// Each case blocks the session by one condition, proves that it keeps asking without taking the
// slot or connecting, then clears the condition and expects a connection with no wake() call.
TEST_P(NotReady, ShowsTheStatusChecksAgainAndGoesOnOnceReady) {
  const auto& c = GetParam();
  sign_in();
  live_->script(never_answering());
  host_->enabled = c.enabled;
  host_->muted = c.muted;
  host_->on_air = c.on_air;
  auto& s = start();
  if (c.audio) s.feed();
  ASSERT_TRUE(wait_for_status(s, c.expected));
  // Checked again every status wait: the host is asked over and over, nothing connects.
  const int asked = host_->asked().filter_enabled;
  // The count is relative to what was asked before the status was seen, so only repeated checks
  // can satisfy it, not the one that produced the status.
  ASSERT_TRUE(eventually([&] { return host_->asked().filter_enabled >= asked + 3; }));
  EXPECT_EQ(connections(), 0u);
  EXPECT_FALSE(slot_->holder());

  // All three are set whatever the case was, so the same lines unblock every row of the table.
  host_->enabled = true;
  host_->muted = false;
  host_->on_air = true;
  // Only the NoAudio case starts its feeder here. A second feed() would start a new feeder at
  // position 0 before the old one is destroyed, and the audio would no longer be contiguous.
  if (!c.audio) s.feed();
  ASSERT_TRUE(wait_for_connections(1));
  EXPECT_TRUE(stop_and_wait(s));
}

// Each row reads enabled, muted, on air, audio, expected. Muted keeps the source on the air and
// OffAir keeps it unmuted, so each of the two reasons for Standby is tested alone.
INSTANTIATE_TEST_SUITE_P(
    Conditions, NotReady,
    ::testing::Values(NotReadyCase{"Disabled", false, false, true, true, kDisabled},
                      NotReadyCase{"Muted", true, true, true, true, kStandby},
                      NotReadyCase{"OffAir", true, false, false, true, kStandby},
                      NotReadyCase{"NoAudio", true, false, true, false, kNoAudio}),
    param_name<NotReadyCase>);

// sign_in() cannot be used here because it waits for the plan to show, which the held load
// prevents. The test therefore scripts the refresh and quota answers and starts the client itself.
TEST_F(SupervisorTest, WhileTheAccountLoadsItShowsConnectingThenGoesOn) {
  using Op = GatedSessionStore::Operation;
  auto gated = std::make_shared<GatedSessionStore>();
  ASSERT_TRUE(gated->records().save({"refresh-secret-0", "e@x"}));
  // The hold must be in place before start_client(), or the load could finish before the session
  // is started.
  gated->hold(Op::Load);
  // start_client() hands store_ to the service client, so the replacement has to come before that
  // call.
  store_ = gated;
  api().refresh_sequence({testing::refresh_answer(access_token_, "refresh-secret-1")});
  api().quota_ok("e@x", "pro", 3600, 0);
  live_->script(never_answering());
  start_client();
  ASSERT_TRUE(gated->wait_until_held(Op::Load, 5s));
  auto& s = start();
  s.feed();
  // A fifth of a second of audio: several status waits went by.
  ASSERT_TRUE(eventually([&] { return s.feeder->offered() >= 20; }));
  EXPECT_EQ(s.handle->status_snapshot(), kConnecting);
  // The account decides before the filter is asked anything.
  EXPECT_EQ(host_->asked(), testing::RecordingHost::Questions{});
  EXPECT_EQ(connections(), 0u);
  // The load now finishes and the restore goes on to the refresh and quota answers scripted above;
  // the waiting session must notice the loaded account by itself.
  gated->release_all();
  ASSERT_TRUE(wait_for_connections(1));
  EXPECT_TRUE(stop_and_wait(s));
}

TEST_F(SupervisorTest, AlwaysActiveGoesLiveOffTheAir) {
  sign_in();
  live_->script(never_answering());
  host_->on_air = false;
  SessionConfig config;
  config.always_active = true;
  auto& s = start(config);
  s.feed();
  ASSERT_TRUE(wait_for_connections(1));
  // Zero means that the question was skipped altogether, not that it was asked and its answer
  // ignored.
  EXPECT_EQ(host_->asked().parent_on_air, 0);
  EXPECT_TRUE(stop_and_wait(s));
}

TEST_F(SupervisorTest, SignedOutAccountShowsSignedOut) {
  start_client();  // nothing saved: the restore ends signed out
  // Waiting for the restore to end first means that the session starts with a settled account
  // rather than a loading one.
  ASSERT_TRUE(
      wait_for_account([](const AccountState& a) { return a.is<AccountState::SignedOut>(); }));
  auto& s = start();
  s.feed();
  ASSERT_TRUE(wait_for_status(s, kSignedOut));
  EXPECT_EQ(connections(), 0u);
  EXPECT_TRUE(stop_and_wait(s));
}

// ---- the access token --------------------------------------------------------------------

TEST_F(SupervisorTest, ATokenRefusedByTheServiceShowsSignedOut) {
  // The restore's token is due at once; its refresh is refused, which signs the client out.
  access_token_ = testing::make_token_with_lifetime(1000, 0, "spent");
  // The restore uses up the first scripted refresh, which hands out the spent token; the 401 is
  // the answer to the refresh after it. access_token_ has to be replaced before this call, which
  // reads it for the script.
  sign_in({testing::status_response(401)});
  auto& s = start();
  s.feed();
  ASSERT_TRUE(wait_for_status(s, kSignedOut));
  EXPECT_EQ(connections(), 0u);
  EXPECT_FALSE(slot_->holder());
  EXPECT_TRUE(stop_and_wait(s));
}

TEST_F(SupervisorTest, AZeroTokenWaitBacksOffInsteadOfHammeringTheService) {
  access_token_ = testing::make_token_with_lifetime(1000, 0, "spent");
  auto zero_wait = testing::status_response(429);
  zero_wait.headers = {{"retry-after", "0"}};
  sign_in({zero_wait});
  // Counted after sign_in(), so the restore's own refresh is already included and the waits below
  // count only what follows.
  const std::size_t before = api().count("POST", "/auth/refresh");
  auto& s = start();
  s.feed();
  ASSERT_TRUE(wait_for_status(s, retrying(Problem::ServerUnavailable)));
  const auto path = api().path("/auth/refresh");
  ASSERT_TRUE(service_->wait_for_count("POST", path, before + 2, 5s));
  const auto second = std::chrono::steady_clock::now();
  // The clock starts when the test notices the second request, which may be a little after it
  // arrived. The check below therefore allows 450 ms where two back-offs of 250 ms make 500 ms.
  ASSERT_TRUE(service_->wait_for_count("POST", path, before + 4, 5s));
  // Two back-offs of at least 0.25 s each lie between the second refusal and the fourth.
  EXPECT_GE(std::chrono::steady_clock::now() - second, 450ms);
  EXPECT_EQ(connections(), 0u);
  EXPECT_TRUE(stop_and_wait(s));
}

TEST_F(SupervisorTest, ATokenAwaitedWhileAudioArrivesIsAskedForOnce) {
  access_token_ = testing::make_token_with_lifetime(1000, 0, "spent");
  auto slow = testing::refresh_answer(testing::make_token_with_lifetime(1000, 3600, "fresh"),
                                      "refresh-secret-2");
  // Long enough for about 60 chunks at 10 ms each, every one with a ring of the doorbell, to
  // arrive while the token is awaited.
  slow.delay = 600ms;
  sign_in({slow});
  live_->script(never_answering());
  const std::size_t before = api().count("POST", "/auth/refresh");
  auto& s = start();
  s.feed();  // 100 chunks a second
  ASSERT_TRUE(wait_for_connections(1));
  // Each ring can wake the session in the middle of its wait. If a wake-up began the token request
  // afresh, the count would be higher than one more.
  EXPECT_EQ(api().count("POST", "/auth/refresh"), before + 1);
  // Shows that the wait really was disturbed by audio. Some 60 chunks are expected, and 40 leaves
  // room for a slow machine.
  EXPECT_GE(s.feeder->offered(), 40u);
  EXPECT_TRUE(stop_and_wait(s));
}

// ---- the live slot -----------------------------------------------------------------------

TEST_F(SupervisorTest, AnotherLiveSessionShowsBusyUntilItsSlotIsFree) {
  sign_in();
  live_->script(never_answering());
  auto other = take_live_slot(slot_, 999'999, "Other Mic");
  // std::get below throws if the slot was not taken, so the variant is checked first.
  ASSERT_TRUE(std::holds_alternative<LiveSlotGuard>(other));
  auto& s = start();
  s.feed();
  ASSERT_TRUE(wait_for_status(s, Status{Status::Busy{"Other Mic"}}));
  EXPECT_EQ(connections(), 0u);
  // Frees the slot while `other` is still in scope. The session is not woken by the test, so it
  // has to find the free slot from its own wait.
  std::get<LiveSlotGuard>(other).release();
  ASSERT_TRUE(wait_for_connections(1));
  // The upgrade is never answered, so the attempt is still under way and holds the slot; without
  // that window holder() could be empty when it is dereferenced here.
  EXPECT_EQ(slot_->holder()->number, s.number);
  EXPECT_EQ(slot_->holder()->name, "Mic");
  EXPECT_TRUE(stop_and_wait(s));
  EXPECT_FALSE(slot_->holder());
}

// ---- failed connections ------------------------------------------------------------------

struct ConnectCase {
  std::string name;
  friend void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }
  LiveScript script;
  // Compared through its to_string() text in the log line, so two errors with the same text would
  // count as equal.
  LiveConnectError error;
  Status status;
};

class ConnectFails : public SupervisorTest, public ::testing::WithParamInterface<ConnectCase> {};

// Each row drives one failure through the real connection code and checks the log line, the shown
// status and the slot.
TEST_P(ConnectFails, LogsTheFailureShowsItsStatusAndFreesTheSlot) {
  const auto& c = GetParam();
  sign_in();
  live_->script(c.script);
  auto& s = start();
  s.feed();
  // The two timeout rows spend 1.5 s in the attempt before any status appears. Waiting for the
  // status also places the slot check below after the attempt has ended, before a retry can take
  // the slot again.
  ASSERT_TRUE(wait_for_status(s, c.status, 6s));
  EXPECT_TRUE(
      log_.contains(fmt::format("session {}: connect failed: {}", s.number, to_string(c.error))));
  // The slot is held for the attempt only.
  EXPECT_FALSE(slot_->holder());
  EXPECT_TRUE(stop_and_wait(s));
  EXPECT_EQ(count(stopped_line(s)), 1u);
}

// Accepts the upgrade and refuses in reply to the auth message, so the reason comes from the JSON
// code instead of from an HTTP status.
LiveScript refused_with(std::string_view code) {
  return testing::answer_first_message(refusal(code));
}
// There is one overload for each reason type used in the table below; a row with another reason
// needs its own overload.
LiveConnectError refused(RefusalReason::SessionExists r) {
  return {LiveConnectError::Refused{{r}}};
}
LiveConnectError refused(RefusalReason::DeviceLimit r) {
  return {LiveConnectError::Refused{{r}}};
}
LiveConnectError refused(RefusalReason::QuotaExceeded r) {
  return {LiveConnectError::Refused{{r}}};
}
LiveConnectError refused(RefusalReason::RecognizerUnavailable r) {
  return {LiveConnectError::Refused{{r}}};
}

// A lack of quota appears twice, as HTTP 402 and as the quota_exceeded code, and both must end in
// the same error and halt. The two timeout rows both show Offline and differ only in the logged
// text, which tells whether the upgrade or the auth answer was missing.
INSTANTIATE_TEST_SUITE_P(
    Failures, ConnectFails,
    ::testing::Values(
        ConnectCase{"UpgradeNoQuota", upgrade(402), refused(RefusalReason::QuotaExceeded{}),
                    halted(HaltReason::QuotaExhausted)},
        ConnectCase{"UpgradeTooMany",
                    upgrade(429),
                    {LiveConnectError::TooManyConnections{}},
                    retrying(Problem::RateLimited)},
        ConnectCase{"UpgradeServerError",
                    upgrade(500),
                    {LiveConnectError::ServerAnswered{"500"}},
                    retrying(Problem::ServerUnavailable)},
        ConnectCase{"UpgradeNeverAnswered", never_answering(),
                    LiveConnectError::network(std::string(kConnectTimeout)),
                    retrying(Problem::Offline)},
        ConnectCase{"AuthNeverAnswered", LiveScript{},
                    LiveConnectError::network(std::string(kAuthTimeout)),
                    retrying(Problem::Offline)},
        ConnectCase{"SessionExists", refused_with("session_exists"),
                    refused(RefusalReason::SessionExists{}), retrying(Problem::AccountInUse)},
        ConnectCase{"DeviceLimit", refused_with("device_limit"),
                    refused(RefusalReason::DeviceLimit{}), halted(HaltReason::DeviceLimit)},
        ConnectCase{"QuotaExceeded", refused_with("quota_exceeded"),
                    refused(RefusalReason::QuotaExceeded{}), halted(HaltReason::QuotaExhausted)},
        ConnectCase{"RecognizerUnavailable", refused_with("asr_unavailable"),
                    refused(RefusalReason::RecognizerUnavailable{}),
                    retrying(Problem::RecognizerUnavailable)}),
    param_name<ConnectCase>);

class RefusedToken : public SupervisorTest, public ::testing::WithParamInterface<unsigned> {};

// The service goes on refusing every upgrade, so the test ends at the second attempt and never
// goes live. What matters is what happens between the two attempts.
TEST_P(RefusedToken, ForgetsTheTokenAndConnectsAgainWithAFreshOne) {
  const std::string fresh = testing::make_token_with_lifetime(1000, 3600, "fresh");
  sign_in({testing::refresh_answer(fresh, "refresh-secret-2")});
  live_->script(upgrade(GetParam()));
  const std::size_t before = api().count("POST", "/auth/refresh");
  auto& s = start();
  s.feed();
  // Later attempts are refused as well and may ask for further tokens, which is why the refresh
  // count below is a lower bound.
  ASSERT_TRUE(wait_for_connections(2));
  // The refused token was forgotten: the next attempt asked the service for a fresh one, at
  // once, without a back-off.
  EXPECT_GE(api().count("POST", "/auth/refresh"), before + 1);
  EXPECT_TRUE(
      log_.contains(fmt::format("session {}: connect failed: refused: AuthExpired", s.number)));
  // A back-off after a failing service would have logged this status, so its absence shows that
  // the refusal was handled as a token problem.
  EXPECT_EQ(count(status_line(s, retrying(Problem::ServerUnavailable))), 0u);
  EXPECT_TRUE(stop_and_wait(s));
}

// The suffix matches the fixture's unsigned parameter. Both statuses must be reported as
// AuthExpired.
INSTANTIATE_TEST_SUITE_P(Statuses, RefusedToken, ::testing::Values(401u, 403u));

TEST_F(SupervisorTest, RetryingStaysShownThroughTheNextAttempt) {
  sign_in();
  live_->script(never_answering());
  auto& s = start();
  s.feed();
  ASSERT_TRUE(wait_for_status(s, retrying(Problem::Offline), 6s));
  // The first attempt may already have logged Connecting, so the test records the count here and
  // later checks that it has not grown.
  const std::size_t connecting = count(status_line(s, kConnecting));
  // The second attempt is not answered either, which leaves up to 1.5 s to read the snapshot
  // before that attempt fails too.
  ASSERT_TRUE(wait_for_connections(2, 3s));
  // The second attempt is under way: no Connecting in between.
  EXPECT_EQ(s.handle->status_snapshot(), retrying(Problem::Offline));
  EXPECT_EQ(count(status_line(s, kConnecting)), connecting);
  EXPECT_TRUE(stop_and_wait(s));
}

TEST_F(SupervisorTest, AServiceThatRecoversIsConnectedToAgain) {
  sign_in();
  live_->script(upgrade(503));
  auto& s = start();
  s.feed();
  ASSERT_TRUE(wait_for_status(s, retrying(Problem::ServerUnavailable)));
  // Three refused connections mean that the session has come through two waits between attempts
  // before the service recovers.
  ASSERT_TRUE(wait_for_connections(3));
  // Recovered, but it accepts and then says nothing: the next attempts reach the auth step.
  live_->script(LiveScript{});
  // Searches every connection because the index of the first accepted one is not fixed: an attempt
  // may be under way when the script changes. Refused upgrades leave no frames, so any frame shows
  // that an upgrade was accepted.
  ASSERT_TRUE(live_->wait_until(
      [](const auto& all) {
        for (const auto& c : all)
          if (!c.frames.empty()) return true;
        return false;
      },
      5s));
  EXPECT_TRUE(stop_and_wait(s));
}

// ---- halts ---------------------------------------------------------------------------------

class Halt : public SupervisorTest {
 protected:
  // Returns a session halted after exactly one expected connection, so the next one is number 2.
  // The 402 script stays in place, and a test that expects more than another refusal must replace
  // it first. The checks are EXPECTs because GoogleTest's ASSERT macros need a function returning
  // void.
  RunningSession& halted_session(SessionConfig config = {}) {
    sign_in();
    live_->script(upgrade(402));
    auto& s = start(config);
    s.feed();
    EXPECT_TRUE(wait_for_status(s, halted(HaltReason::QuotaExhausted)));
    EXPECT_TRUE(wait_for_connections(1));
    return s;
  }
  // Includes the request made during sign-in, so tests compare with a count taken beforehand and
  // not with an absolute number.
  std::size_t quota_requests() { return api().count("GET", "/live/quota"); }
  bool wait_for_quota_requests(std::size_t n) {
    return service_->wait_for_count("GET", api().path("/live/quota"), n, 5s);
  }
};

TEST_F(Halt, TheCheckButtonAsksTheQuotaAndTimeLeftConnectsAgain) {
  auto& s = halted_session();
  const std::size_t before = quota_requests();
  // Replaced before the re-check, since the session may connect as soon as the quota answer
  // arrives and would otherwise meet the 402 again.
  live_->script(LiveScript{});
  s.handle->request_quota_recheck();
  ASSERT_TRUE(wait_for_quota_requests(before + 1));
  ASSERT_TRUE(wait_for_connections(2));
  EXPECT_TRUE(stop_and_wait(s));
}

TEST_F(Halt, NoTimeLeftStaysHaltedAndAsksAtMostEveryFewSeconds) {
  auto& s = halted_session();
  // The new answer must be in place before the wake-up, or the re-check would still see the time
  // left from sign-in and connect.
  api().quota_ok("e@x", "pro", 0, 0);
  const std::size_t before = quota_requests();
  s.handle->wake();
  ASSERT_TRUE(wait_for_quota_requests(before + 1));
  // More wake-ups within the debounce: attempts, but no request and no connection.
  for (int i = 0; i < 5; ++i) {
    // Waiting for the host to be asked again after each wake-up keeps the five apart; rung in
    // quick succession, they could merge into a single pass and prove less.
    const int asked = host_->asked().filter_enabled;
    s.handle->wake();
    ASSERT_TRUE(eventually([&] { return host_->asked().filter_enabled > asked; }));
  }
  // Still the one request from the first wake-up: five further passes added none.
  EXPECT_EQ(quota_requests(), before + 1);
  EXPECT_EQ(connections(), 1u);
  EXPECT_EQ(s.handle->status_snapshot(), halted(HaltReason::QuotaExhausted));
  // The button asks at once even so.
  s.handle->request_quota_recheck();
  ASSERT_TRUE(wait_for_quota_requests(before + 2));
  EXPECT_TRUE(stop_and_wait(s));
}

TEST_F(Halt, AFreeDeviceLimitStaysHaltedWithTimeLeftUnlessTimeWasBought) {
  sign_in();
  // halted_session() would halt for lack of quota, so this test sets up its own halt by device
  // limit.
  live_->script(refused_with("device_limit"));
  auto& s = start();
  s.feed();
  ASSERT_TRUE(wait_for_status(s, halted(HaltReason::DeviceLimit)));
  api().quota_ok("e@x", "free", 3600, 0);
  const std::size_t before = quota_requests();
  s.handle->request_quota_recheck();
  ASSERT_TRUE(wait_for_quota_requests(before + 1));
  // The wait is expected to run out: 300 ms is the time in which a wrongly lifted halt would show
  // as a second connection.
  ASSERT_FALSE(wait_for_connections(2, 300ms));

  // Only the last figure differs from the answer above, 60 in place of 0, so the bought time alone
  // must account for the halt being lifted.
  api().quota_ok("e@x", "free", 3600, 60);
  live_->script(LiveScript{});
  s.handle->request_quota_recheck();
  ASSERT_TRUE(wait_for_connections(2));
  EXPECT_TRUE(stop_and_wait(s));
}

TEST_F(Halt, AnotherAccountDropsTheHaltWithoutAskingTheQuota) {
  auto& s = halted_session();
  // No time left for anyone: only a dropped halt lets the session connect again.
  api().quota_ok("other@x", "pro", 0, 0);
  // A sign-out ends the wait, and the signed-out session shows it.
  api().logout(testing::status_response(204));
  // The sign-out must reach the session while it is halted, with no wake() from the test.
  client_->sign_out();
  ASSERT_TRUE(wait_for_status(s, kSignedOut));
  EXPECT_GE(host_->asked().refresh_properties, 1);
  // The answers for the device sign-in, from code to poll to refresh, are all scripted before
  // sign_in() starts to use them. The poll's other@x is what makes this a different account.
  api().device_code_ok("CODE-1", "poll-1", "2100-01-01T00:00:00Z");
  api().device_poll({testing::poll_authorized("refresh-secret-9", "other@x")});
  api().refresh_sequence({testing::refresh_answer(access_token_, "refresh-secret-10")});
  live_->script(LiveScript{});
  client_->sign_in();
  ASSERT_TRUE(wait_for_connections(2, 8s));
  EXPECT_TRUE(stop_and_wait(s));
}

TEST_F(Halt, TurningMuteUncheckedOffLiftsTheHoldAtOnce) {
  SessionConfig config;
  config.mute_unchecked = true;
  auto& s = halted_session(config);
  // While halted with mute_unchecked on, the hold stays at 0. The 402 script is unchanged, so the
  // release below comes from the setting and not from going live.
  EXPECT_EQ(s.hold->load(), 0);
  config.mute_unchecked = false;
  ASSERT_TRUE(s.handle->update_settings(config));
  EXPECT_TRUE(eventually([&] { return s.hold->load() == HoldPosition::kNoHold; }, 2s));
  EXPECT_TRUE(stop_and_wait(s));
}

// ---- waits ---------------------------------------------------------------------------------

struct WakeCase {
  std::string name;
  friend void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }
  // Takes the base fixture because the struct is defined before BackOffEndsEarly; rows that need
  // the derived helpers cast down to it.
  std::function<void(SupervisorTest&, RunningSession&)> event;
};

// The helpers are public because the table's lambdas, which are not members, call them.
class BackOffEndsEarly : public SupervisorTest, public ::testing::WithParamInterface<WakeCase> {
 public:
  void change_settings(RunningSession& s) {
    SessionConfig config;
    config.language = "de";
    ASSERT_TRUE(s.handle->update_settings(config));
  }
  // Changes the plan on the client directly, so the account's state changes without a new sign-in.
  void change_plan() { client_->set_plan(Plan{"basic", 60s}); }
};

TEST_P(BackOffEndsEarly, TheNextAttemptStartsAtOnce) {
  sign_in();
  // Rate limited: a 15 s back-off, far longer than the test waits.
  live_->script(upgrade(429));
  auto& s = start();
  s.feed();
  ASSERT_TRUE(wait_for_status(s, retrying(Problem::RateLimited)));
  ASSERT_TRUE(wait_for_connections(1));
  GetParam().event(*this, s);
  // With 2 s allowed against a 15 s back-off, the second connection can only have been started by
  // the event.
  ASSERT_TRUE(wait_for_connections(2, 2s));
  EXPECT_TRUE(stop_and_wait(s));
}

INSTANTIATE_TEST_SUITE_P(
    Events, BackOffEndsEarly,
    ::testing::Values(WakeCase{"WakeUp",
                               [](SupervisorTest&, RunningSession& s) { s.handle->wake(); }},
                      WakeCase{"SettingsChange",
                               [](SupervisorTest& fx, RunningSession& s) {
                                 // Valid because the TEST_P body passes itself, and its class
                                 // derives from BackOffEndsEarly.
                                 static_cast<BackOffEndsEarly&>(fx).change_settings(s);
                               }},
                      WakeCase{"AccountChange",
                               [](SupervisorTest& fx, RunningSession&) {
                                 static_cast<BackOffEndsEarly&>(fx).change_plan();
                               }}),
    param_name<WakeCase>);

TEST_F(SupervisorTest, ABackOffEndsWhenTheSessionIsNoLongerReady) {
  sign_in();
  live_->script(upgrade(429));
  auto& s = start();
  s.feed();
  ASSERT_TRUE(wait_for_status(s, retrying(Problem::RateLimited)));
  // No wake-up follows this change, so the session has to keep asking the host while it backs off.
  // The 2 s limit below is far shorter than the 15 s wait.
  host_->enabled = false;
  ASSERT_TRUE(wait_for_status(s, kDisabled, 2s));
  EXPECT_TRUE(stop_and_wait(s));
}

// ---- stopping ------------------------------------------------------------------------------

struct StopCase {
  std::string name;
  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
  // Runs before the session starts, so it must sign in and script the service by itself.
  std::function<void(SupervisorTest&)> prepare;
  // Reached the stage.
  std::function<bool(SupervisorTest&, RunningSession&)> reached;
};

class StopAt : public SupervisorTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopAt, EndsPromptlyOnceWithItsTaskAndSlotReleased) {
  GetParam().prepare(*this);
  auto& s = start();
  s.feed();
  ASSERT_TRUE(GetParam().reached(*this, s));
  // Timed from here so that the time taken to reach the stage does not count against the stop.
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(stop_and_wait(s, 1s));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  EXPECT_EQ(count(stopped_line(s)), 1u);
  EXPECT_FALSE(slot_->holder());
}

INSTANTIATE_TEST_SUITE_P(
    Stages, StopAt,
    ::testing::Values(
        StopCase{
            "WaitingForReadiness",
            [](SupervisorTest& fx) {
              fx.sign_in();
              fx.host_->enabled = false;
            },
            [](SupervisorTest& fx, RunningSession& s) { return fx.wait_for_status(s, kDisabled); }},
        StopCase{"AwaitingTheToken",
                 [](SupervisorTest& fx) {
                   // Set before sign_in(), which scripts the restore with it; a token that is
                   // already spent forces the second refresh that this stage waits in.
                   fx.access_token_ = testing::make_token_with_lifetime(1000, 0, "spent");
                   auto slow = testing::refresh_answer(fx.access_token_, "refresh-secret-2");
                   // Three seconds is well beyond the 1 s allowed for stopping, so a stop that
                   // waited for the answer would fail.
                   slow.delay = 3000ms;
                   fx.sign_in({slow});
                 },
                 [](SupervisorTest& fx, RunningSession&) {
                   // The first refresh is the restore's; the second is the slow one, so the
                   // session is stopped with that request still unanswered.
                   return fx.service_->wait_for_count("POST", fx.api().path("/auth/refresh"), 2,
                                                      5s);
                 }},
        StopCase{"Connecting",
                 [](SupervisorTest& fx) {
                   fx.sign_in();
                   // The connect limit of 1.5 s is longer than the 1 s allowed, so a stop that
                   // merely let the attempt time out would fail.
                   fx.live_->script(never_answering());
                 },
                 [](SupervisorTest& fx, RunningSession&) { return fx.wait_for_connections(1); }},
        StopCase{"BackingOff",
                 [](SupervisorTest& fx) {
                   fx.sign_in();
                   fx.live_->script(upgrade(429));
                 },
                 [](SupervisorTest& fx, RunningSession& s) {
                   return fx.wait_for_status(s, retrying(Problem::RateLimited));
                 }},
        StopCase{"Halted",
                 [](SupervisorTest& fx) {
                   fx.sign_in();
                   fx.live_->script(upgrade(402));
                 },
                 [](SupervisorTest& fx, RunningSession& s) {
                   return fx.wait_for_status(s, halted(HaltReason::QuotaExhausted));
                 }}),
    param_name<StopCase>);

TEST_F(SupervisorTest, AStopDuringTheAuthWaitClosesTheConnection) {
  sign_in();
  live_->script(LiveScript{});  // accepts, reads the auth message, answers nothing
  auto& s = start();
  s.feed();
  // The first frame on connection 0 is the auth message, so from here on the session is waiting
  // for its answer.
  ASSERT_TRUE(live_->wait_for_frames(0, 1, 5s));
  ASSERT_TRUE(stop_and_wait(s, 1s));
  EXPECT_TRUE(live_->wait_for_closed(0, 1s));
}

TEST_F(SupervisorTest, AnUpgradeAnsweredAfterTheStopSendsNoAuthMessage) {
  sign_in();
  live_->script(answering_after(400ms));
  auto& s = start();
  s.feed();
  // Waits for the upgrade request to be received, not answered, so that the stop falls within the
  // 400 ms before the answer.
  ASSERT_TRUE(live_->wait_until(
      [](const auto& all) { return !all.empty() && all[0].upgrade.has_value(); }, 5s));
  ASSERT_TRUE(stop_and_wait(s, 1s));
  // Well past the delayed answer: the abandoned connect went no further.
  EXPECT_TRUE(live_->wait_for_closed(0, 2s));
  // An auth message would be the connection's first frame, so an empty list shows that none was
  // sent.
  EXPECT_TRUE(live_->connections()[0].frames.empty());
  EXPECT_EQ(connections(), 1u);
}

TEST_F(SupervisorTest, AConnectAwaitedWhileAudioArrivesIsStartedOnce) {
  sign_in();
  live_->script(answering_after(500ms));
  auto& s = start();
  s.feed();
  // A frame arrives only after the delayed upgrade succeeds, so by now the session has waited
  // about 500 ms while some 50 chunks rang its doorbell.
  ASSERT_TRUE(live_->wait_for_frames(0, 1, 5s));
  EXPECT_EQ(connections(), 1u);
  EXPECT_GE(s.feeder->offered(), 40u);
  EXPECT_TRUE(stop_and_wait(s));
}

TEST_F(SupervisorTest, ClosingTheAudioChannelEndsTheSession) {
  sign_in();
  host_->enabled = false;
  auto& s = start();
  s.feed();
  ASSERT_TRUE(wait_for_status(s, kDisabled));
  // The order matters: the feeder keeps a reference to the sender, so its thread must have ended
  // before the sender is destroyed. With the feeder stopped nothing else rings, hence the ring by
  // hand afterwards to make the session look at the closed channel.
  s.feeder->stop();
  s.audio.reset();
  s.bell->ring();
  // stop_and_wait() would not do here: it releases the handle, which would end the session by
  // itself, and it reads s.audio, which is now empty.
  EXPECT_TRUE(log_.wait_for(stopped_line(s), 2s));
  EXPECT_EQ(count(stopped_line(s)), 1u);
}

// The other tests go through the fixture's start(), which builds and spawns the session in its own
// steps; this one covers spawn_session() itself.
TEST_F(SupervisorTest, SpawnSessionRunsTheSessionDetached) {
  sign_in();
  host_->enabled = false;
  auto [spans_tx, spans_rx] = make_channel<CensorSpan>(256);
  auto [audio_tx, audio_rx] = make_channel<AudioChunk>(2048);
  auto bell = Doorbell::create();
  ASSERT_TRUE(bell);
  std::optional<SessionHandle> handle =
      spawn_session(runtime_->executor(), shared_,
                    SessionChannels{std::move(spans_tx), std::move(audio_rx), *bell,
                                    std::make_shared<HoldPosition>(),
                                    std::make_shared<std::atomic<std::uint64_t>>(0),
                                    std::make_shared<std::atomic<std::uint64_t>>(0), 48, 48000},
                    SessionConfig{}, host_, short_timings());
  EXPECT_TRUE(eventually([&] { return handle->status_snapshot() == kDisabled; }));
  // Destroying the handle is the only stop request here; the test keeps its sender, so the closed
  // channel seen below comes from the session's end.
  handle.reset();
  // The task ended and released its record, with the session's end of the audio channel.
  EXPECT_TRUE(eventually([&] { return audio_tx.is_closed(); }));
  std::size_t stopped = 0;
  // The session's number is not at hand here, so the line is matched by its ending; that works
  // because this test starts just one session.
  for (const auto& message : log_.messages()) stopped += message.ends_with(" stopped");
  EXPECT_EQ(stopped, 1u);
}

}  // namespace
}  // namespace hushmark::client::test
