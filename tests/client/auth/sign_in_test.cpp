// Device-code sign-in, its cancellation, re-opening the link and sign-out, end to end against
// the fake service with short injected waits.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/client/auth/service_client_fixture.hpp"

namespace hushmark::client::test {
namespace {

using testing::json_response;
using testing::poll_authorized;
using testing::poll_pending;
using testing::ScriptedResponse;
using testing::status_response;

// An expiry too distant to end any sign-in here. The deadline then comes from the sign_in_window
// option, as the "pending until the deadline" case shows with its 300 ms.
constexpr const char* kFar = "2100-01-01T00:00:00Z";

class SignInTest : public ServiceClientTest {
 protected:
  // Starts the client and waits until it has settled as signed out, so a following sign_in()
  // doesn't race the start. Tests that change options_ or the store do so before this call. The
  // check is an EXPECT because an ASSERT can't return from a function with a return value.
  ServiceClient* signed_out_client() {
    auto client = start_client();
    EXPECT_TRUE(wait_for_state(signed_out()));
    return client;
  }
  // Signed out, then a sign-in showing code "C" (a 600 s window) while every poll stays
  // pending; the client is client_.
  void start_linking() {
    auto client = signed_out_client();
    fake().device_code_ok("C", "d", kFar);
    // A list with one answer serves every poll, however many come.
    fake().device_poll({poll_pending()});
    client->sign_in();
    // A failed ASSERT leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    ASSERT_TRUE(wait_for_state(linking("C")));
  }
  AccountState linking(std::string code, bool english = false) {
    return AccountState::Linking{code, link_url("https://site.test/", english, code)};
  }
};

TEST_F(SignInTest, FullFlowFromCodeToSignedInWithPlan) {
  auto client = signed_out_client();
  fake().device_code_ok("WXYZ-1234", secret("device-secret"), kFar);
  // Two pending answers and then the authorized one, so exactly three polls are expected below.
  // The token in the last answer isn't the one that is kept: it is spent on the exchange at
  // /auth/refresh, which returns the access token and a new refresh token.
  fake().device_poll(
      {poll_pending(), poll_pending(), poll_authorized(secret("poll-refresh"), "new@x.test")});
  const auto access = long_token("signin");
  fake().refresh_ok(access, secret("exchanged-refresh"));
  fake().quota_ok("new@x.test", "pro", 7200, 0);

  auto receiver = client->subscribe();
  // Marks the state so far as seen, so has_changed() below can only report what sign_in()
  // published.
  receiver.mark_seen();
  client->sign_in();
  // No wait here: sign_in() itself moves the state to Linking, before any code has arrived. That
  // is why only the alternative is checked and not its contents.
  EXPECT_TRUE(client->account_state().is<AccountState::Linking>());
  EXPECT_TRUE(receiver.has_changed());
  ASSERT_TRUE(wait_for_state(signed_in("new@x.test", Plan{"pro", 7200s})));

  EXPECT_EQ(opened(), std::vector<std::string>{"https://site.test/link?code=WXYZ-1234"});
  auto polls = service_->requests_to("GET", fake().path("/auth/device-poll"));
  ASSERT_EQ(polls.size(), 3u);
  EXPECT_EQ(polls[0].query(), "device_code=device-secret");
  auto refreshes = service_->requests_to("POST", fake().path("/auth/refresh"));
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0].body, "{\"refreshToken\":\"poll-refresh\"}");
  auto saved = memory_store_->load();
  // The outer value says whether the load worked, the inner one whether a session is stored.
  ASSERT_TRUE(saved && *saved);
  // The stored token is the exchanged one; the poll's token appears only in the refresh request
  // body.
  EXPECT_EQ(**saved, (StoredSession{"exchanged-refresh", "new@x.test"}));
  EXPECT_TRUE(log_.contains("signed in"));
  EXPECT_EQ(run(client->access_token()), token(access));
  EXPECT_EQ(warnings(), 0u);
}

TEST_F(SignInTest, TheLinkShownAndOpenedFollowsTheLanguageFlag) {
  auto client = signed_out_client();
  client->set_english_site(true);
  fake().device_code_ok("C-1", "dc", kFar);
  fake().device_poll({poll_pending()});
  client->sign_in();
  ASSERT_TRUE(wait_for_state(linking("C-1", true)));
  EXPECT_EQ(opened(), std::vector<std::string>{"https://site.test/en/link?code=C-1"});
  client->set_english_site(false);
  // The link is built from the flag as it is now, so the browser gets the form without /en. back()
  // is used because the first entry is the link that opened by itself when the code came.
  client->open_link();
  EXPECT_EQ(opened().back(), "https://site.test/link?code=C-1");
  EXPECT_EQ(client->account_state(), linking("C-1", true));  // the shown link keeps its form
  client->cancel_sign_in();
}

TEST_F(SignInTest, OpenLinkDoesNothingWithoutACode) {
  auto client = signed_out_client();
  // The first call finds no sign-in at all. The second, after sign_in(), finds one that is still
  // waiting for its code; the answer's one-second delay keeps it in that phase.
  client->open_link();
  ScriptedResponse slow =
      json_response(200, R"({"code":"C","device_code":"d","expires_at":"2100-01-01T00:00:00Z"})");
  slow.delay = 1s;
  fake().device_code(slow);
  client->sign_in();
  client->open_link();
  EXPECT_TRUE(opened().empty());
  client->cancel_sign_in();
}

TEST_F(SignInTest, CancelWhileTheCodeRequestIsInFlight) {
  auto client = signed_out_client();
  ScriptedResponse slow =
      json_response(200, R"({"code":"C","device_code":"d","expires_at":"2100-01-01T00:00:00Z"})");
  slow.delay = 400ms;
  fake().device_code(slow);
  client->sign_in();
  // The cancellation must meet a request the service already has, not one that is still to be
  // sent.
  ASSERT_TRUE(service_->wait_for_count("POST", fake().path("/auth/device-code"), 1, 5s));
  // Cleared so that the empty log expected at the end covers the cancellation and everything after
  // it.
  log_.clear();
  client->cancel_sign_in();
  EXPECT_EQ(client->account_state(), signed_out());
  // The task ends at once, and the answer that comes later reaches nobody.
  ASSERT_TRUE(wait_until_tasks_end());
  std::this_thread::sleep_for(700ms);  // past the moment the answer would have come
  EXPECT_EQ(client->account_state(), signed_out());
  EXPECT_TRUE(log_.messages().empty());
  EXPECT_TRUE(opened().empty());
  // The abandoned request must not stay registered with the API client once its task has ended.
  EXPECT_EQ(api_->pending_requests(), 0u);
}

TEST_F(SignInTest, CancelAfterTheCodeWasShownStopsPolling) {
  ASSERT_NO_FATAL_FAILURE(start_linking());
  auto* client = client_.get();
  ASSERT_TRUE(service_->wait_for_count("GET", fake().path("/auth/device-poll"), 1, 5s));
  client->cancel_sign_in();
  EXPECT_EQ(client->account_state(), signed_out());
  // Counted after the cancellation, so a poll sent in between is already included and at most one
  // more can still arrive.
  const auto polls = fake().count("GET", "/auth/device-poll");
  ASSERT_TRUE(wait_until_tasks_end());  // the polling task is gone, so no poll can follow
  EXPECT_LE(fake().count("GET", "/auth/device-poll"), polls + 1);  // one may have been in flight
  EXPECT_EQ(client->account_state(), signed_out());
}

TEST_F(SignInTest, ASecondSignInReplacesTheFirst) {
  auto client = signed_out_client();
  std::atomic<int> codes{0};
  // Numbers the requests so each sign-in gets its own code: the first is answered with C1 and d1
  // after 300 ms, the second with C2 and d2 at once. The older answer therefore comes due after
  // the newer one.
  service_->route("POST", fake().path("/auth/device-code"), [&](const testing::RecordedRequest&) {
    const int n = ++codes;
    ScriptedResponse r =
        json_response(200, "{\"code\":\"C" + std::to_string(n) + "\",\"device_code\":\"d" +
                               std::to_string(n) + "\",\"expires_at\":\"2100-01-01T00:00:00Z\"}");
    if (n == 1) r.delay = 300ms;
    return r;
  });
  fake().device_poll({poll_pending()});
  client->sign_in();
  // Without this wait the second sign-in could reach the service first and be given C1, which
  // would swap the two roles.
  ASSERT_TRUE(service_->wait_for_count("POST", fake().path("/auth/device-code"), 1, 5s));
  client->sign_in();
  ASSERT_TRUE(wait_for_state(linking("C2")));
  std::this_thread::sleep_for(500ms);  // the first answer has come and gone
  EXPECT_EQ(client->account_state(), linking("C2"));
  EXPECT_EQ(opened(), std::vector<std::string>{"https://site.test/link?code=C2"});
  // A poll with d1 would mean that the replaced sign-in went on after its late answer.
  for (const auto& poll : service_->requests_to("GET", fake().path("/auth/device-poll")))
    EXPECT_EQ(poll.query(), "device_code=d2");
  // The newer sign-in is still the one a cancellation reaches.
  client->cancel_sign_in();
  EXPECT_EQ(client->account_state(), signed_out());
  const auto polls = fake().count("GET", "/auth/device-poll");
  ASSERT_TRUE(wait_until_tasks_end());
  EXPECT_LE(fake().count("GET", "/auth/device-poll"), polls + 1);
}

TEST_F(SignInTest, CodeRequestFailureIsUnreachable) {
  auto client = signed_out_client();
  fake().device_code(status_response(503));
  client->sign_in();
  ASSERT_TRUE(wait_for_state(signed_out(SignOutReason::Unreachable)));
  EXPECT_TRUE(
      log_.contains("sign-in code request failed: service unavailable: 503 Service Unavailable"));

  // The same reason must follow from a successful answer with an unusable body: here the expiry
  // has a +05:00 offset instead of Z. The log is matched by its prefix, which leaves the detail
  // after "expires_at: " open.
  fake().device_code_ok("C", "d", "2100-01-01T00:00:00+05:00");
  client->sign_in();
  // The state was already Unreachable from the first failure. The wait still tests the second one,
  // because sign_in() moves to Linking before it returns.
  ASSERT_TRUE(wait_for_state(signed_out(SignOutReason::Unreachable)));
  bool logged = false;
  for (const auto& m : log_.messages())
    logged |= m.starts_with("sign-in code request failed: unexpected response: expires_at: ");
  EXPECT_TRUE(logged);
}

// One way for polling to end: the answer given to every poll of the case and the sign-out reason
// it must lead to. The name only labels failures.
struct PollEnd {
  const char* name;
  ScriptedResponse answer;
  SignOutReason reason;
};

TEST_F(SignInTest, PollingEndsWithTheReasonOfTheAnswer) {
  // Set before the client starts. It bounds each sign-in in the loop, so the case that stays
  // pending ends after 300 ms.
  options_.sign_in_window = 300ms;
  auto client = signed_out_client();
  fake().device_code_ok("C", "d", kFar);
  const PollEnd cases[] = {
      {"401", status_response(401), SignOutReason::CodeExpired},
      {"403", status_response(403), SignOutReason::Blocked},
      {"pending until the deadline", poll_pending(), SignOutReason::CodeExpired},
      {"unknown status", json_response(200, R"({"status":"weird"})"), SignOutReason::CodeExpired},
      {"authorized without token", json_response(200, R"({"status":"authorized","user":null})"),
       SignOutReason::CodeExpired},
      {"server error", status_response(500), SignOutReason::CodeExpired},
  };
  // One client runs all the cases in turn, so each also shows that a sign-in can start again after
  // the previous one ended. Clearing the log per case lets the last check say that none of these
  // endings logs anything.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    fake().device_poll({c.answer});
    client->sign_in();
    ASSERT_TRUE(wait_for_state(signed_out(c.reason)));
    EXPECT_TRUE(log_.messages().empty());
  }
}

TEST_F(SignInTest, TheDeadlineFollowsTheMonotonicClock) {
  ASSERT_NO_FATAL_FAILURE(start_linking());  // a 600 s window
  ASSERT_TRUE(service_->wait_for_count("GET", fake().path("/auth/device-poll"), 2, 5s));
  // Moves the injected clock one second past the 600 s window without waiting. The code's own
  // expiry is still far off, so only the monotonic deadline can end the sign-in.
  clock_offset_.store(std::chrono::duration_cast<std::chrono::steady_clock::duration>(601s));
  ASSERT_TRUE(wait_for_state(signed_out(SignOutReason::CodeExpired)));
}

TEST_F(SignInTest, TheFirstPollWaitsOneIntervalAfterTheLinkOpens) {
  options_.poll_interval = 250ms;
  ASSERT_NO_FATAL_FAILURE(start_linking());
  auto* client = client_.get();
  // From the opening itself: this thread may see the link shown late on a loaded machine.
  const auto opened_at = last_opened_at();
  ASSERT_TRUE(service_->wait_for_count("GET", fake().path("/auth/device-poll"), 1, 5s));
  // The interval is 250 ms; the bound of 200 ms leaves 50 ms of slack for timing.
  EXPECT_GE(std::chrono::steady_clock::now() - opened_at, 200ms);
  EXPECT_EQ(opened().size(), 1u);
  client->cancel_sign_in();
}

TEST_F(SignInTest, RateLimitedPollingWaitsAndGoesOn) {
  auto client = signed_out_client();
  fake().device_code_ok("C", "d", kFar);
  ScriptedResponse limited = status_response(429);
  limited.headers.emplace_back("retry-after", "1");
  fake().device_poll({limited, poll_authorized(secret("r-secret-value"), std::nullopt)});
  fake().refresh_ok(long_token("t"), secret("r2-secret-value"));
  fake().quota_ok("", "free", 1, 0);
  client->sign_in();
  ASSERT_TRUE(service_->wait_for_count("GET", fake().path("/auth/device-poll"), 2, 5s));
  const auto polls = service_->requests_to("GET", fake().path("/auth/device-poll"));
  EXPECT_GE(polls[1].arrived - polls[0].arrived, 1s);  // the service's wait, then the interval
  ASSERT_TRUE(wait_for_state(signed_in("", Plan{"free", 1s})));  // no user: empty e-mail
  EXPECT_EQ(fake().count("GET", "/auth/device-poll"), 2u);
}

TEST_F(SignInTest, ExchangeFailureIsUnreachable) {
  auto client = signed_out_client();
  fake().device_code_ok("C", "d", kFar);
  fake().device_poll({poll_authorized(secret("r-secret-value"), "a@x")});
  fake().refresh(status_response(500));
  client->sign_in();
  ASSERT_TRUE(wait_for_state(signed_out(SignOutReason::Unreachable)));
  EXPECT_TRUE(
      log_.contains("sign-in exchange failed: service unavailable: 500 Internal Server Error"));
  auto saved = memory_store_->load();
  ASSERT_TRUE(saved);
  // The store stays empty because a session is saved only after the exchange has succeeded; the
  // poll's token alone is never written.
  EXPECT_FALSE(*saved);
}

// A button pressed while the sign-in exchanges the authorized poll's refresh token.
struct DuringTheExchange {
  const char* name;
  std::function<void(ServiceClient&)> act;
  std::vector<std::string> log;
  std::size_t clears;  // store clears the action itself makes
};

// Runs one test body for each button. Both must leave the same end state and differ only in the
// log lines and store clears their parameter lists.
class ExchangeOvertaken : public SignInTest,
                          public ::testing::WithParamInterface<DuringTheExchange> {};

TEST_P(ExchangeOvertaken, NothingIsSavedOrPublished) {
  auto store = use_gated_store();
  auto client = signed_out_client();
  fake().device_code_ok("C", "d", kFar);
  fake().device_poll({poll_authorized(secret("poll-refresh-value"), "late@x")});
  fake().quota_ok("late@x", "pro", 1, 0);
  const auto access = long_token("late");
  const auto rotated = secret("exchanged-refresh-value");
  // The button is pressed once the exchange has reached the service, before it answers.
  service_->route("POST", fake().path("/auth/refresh"), [&](const testing::RecordedRequest&) {
    // Runs inside the service's handler, so the action is always complete before the exchange gets
    // its answer. No sleep is needed to hit that moment.
    GetParam().act(*client);
    return testing::refresh_answer(access, rotated);
  });
  client->sign_in();
  ASSERT_TRUE(service_->wait_for_count("POST", fake().path("/auth/refresh"), 1, 5s));
  ASSERT_TRUE(wait_until_tasks_end());
  EXPECT_EQ(client->account_state(), signed_out());
  EXPECT_EQ(log_.messages(), GetParam().log);
  // Stronger than finding the store empty: a save followed by a clear would leave it empty too.
  EXPECT_EQ(store->calls(Op::Save), 0u);
  EXPECT_EQ(store->calls(Op::Clear), GetParam().clears);
  EXPECT_EQ(saved(), std::nullopt);
  EXPECT_EQ(run(client->access_token()), kNoToken);
  EXPECT_EQ(fake().count("GET", "/live/quota"), 0u);
  // The one request is the exchange. Signing out here sends no refresh of its own, since no
  // session was held yet.
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ExchangeOvertaken,
    ::testing::Values(
        DuringTheExchange{"Cancel", [](ServiceClient& c) { c.cancel_sign_in(); }, {}, 0},
        DuringTheExchange{"SignOut", [](ServiceClient& c) { c.sign_out(); }, {"signed out"}, 1}),
    case_name<DuringTheExchange>);

// A cancellation that comes while the exchanged session is being saved: the sign-in has
// passed its last check of the generation, but its SignedIn must not cover the cancellation's
// SignedOut. The session held before the sign-in is what stays.
class CancelDuringTheSave : public SignInTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CancelDuringTheSave, TheCancellationStandsAndTheEarlierSessionComesBack) {
  const bool signed_in_before = GetParam();
  auto store = use_gated_store();
  std::optional<StoredSession> before;
  std::optional<std::string> before_access;
  if (signed_in_before) {
    before = StoredSession{secret("r1-before-value"), "before@x"};
    // The store starts with r0, and the client's first refresh rotates it to r1. The session to be
    // restored is therefore r1, which is what `before` holds.
    ASSERT_TRUE(store->records().save({secret("r0-before-value"), "before@x"}));
    before_access = long_token("before");
    fake().refresh_ok(*before_access, before->refresh_token);
    fake().quota_ok("before@x", "pro", 1, 0);
    start_client();
    ASSERT_TRUE(wait_for_state(signed_in("before@x", Plan{"pro", 1s})));
  } else {
    signed_out_client();
  }
  auto* client = client_.get();
  fake().device_code_ok("C", "d", kFar);
  fake().device_poll({poll_authorized(secret("poll-refresh-value"), "new@x")});
  fake().refresh_ok(long_token("new"), secret("exchanged-refresh-value"));
  // Starting signed in may already have saved the rotated session, so the final check compares
  // with this count and not with zero.
  const auto saves = store->calls(Op::Save);
  store->hold(Op::Save);
  client->sign_in();
  // From here the sign-in is stopped inside its save, so the cancellation falls between the
  // exchange and the publishing of SignedIn.
  ASSERT_TRUE(store->wait_until_held(Op::Save, 5s));
  client->cancel_sign_in();
  // Checked before the release: the cancellation publishes SignedOut without waiting for the held
  // save.
  EXPECT_EQ(client->account_state(), signed_out());
  store->release(Op::Save);
  ASSERT_TRUE(wait_until_tasks_end());

  EXPECT_EQ(client->account_state(), signed_out());
  EXPECT_FALSE(log_.contains("signed in"));
  EXPECT_EQ(saved(), Saved(before));
  // The state shows signed out in both cases, yet an earlier session still yields its own access
  // token. With none before, there is no token, and the new sign-in's token is never handed out.
  EXPECT_EQ(run(client->access_token()), before_access ? token(*before_access) : kNoToken);
  EXPECT_GT(store->calls(Op::Save), saves);
  EXPECT_EQ(warnings(), 0u);
}

// Gives the two cases readable names; gtest would otherwise number them.
std::string before_name(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "SignedInBefore" : "SignedOutBefore";
}

INSTANTIATE_TEST_SUITE_P(Sessions, CancelDuringTheSave, ::testing::Bool(), before_name);

TEST_F(SignInTest, SignOutWhileSignedOutStillClearsAndLogs) {
  ASSERT_TRUE(memory_store_->save({secret("r-secret-value"), "e@x"}));
  // With the refresh failing, the client is signed in from the stored session but has neither plan
  // nor access token. The first sign-out therefore has to ask for a token.
  fake().refresh(status_response(503));
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_in("e@x")));
  // Take the session away first, then sign out again with nothing held.
  client->sign_out();
  ASSERT_TRUE(wait_for_log("signed out"));
  // The first sign-out still asks for a token to log out with after its log line.
  ASSERT_TRUE(service_->wait_for_count("POST", fake().path("/auth/refresh"), 2, 5s));
  log_.clear();
  const auto before = service_->requests().size();
  // Puts a record in the store behind the client's back. The second sign-out holds no session, and
  // must still clear the store while sending no request.
  ASSERT_TRUE(memory_store_->save({secret("stale-secret-value"), "old@x"}));
  client->sign_out();
  ASSERT_TRUE(wait_for_log("signed out"));
  EXPECT_EQ(client->account_state(), signed_out());
  auto saved = memory_store_->load();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(*saved);
  ASSERT_TRUE(wait_until_tasks_end());
  EXPECT_EQ(service_->requests().size(), before);
}

TEST_F(SignInTest, SignOutWithAValidTokenSendsOneLogout) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  const auto access = long_token("valid");
  fake().refresh_ok(access, secret("r1-secret-value"));
  fake().quota_ok("e@x", "pro", 1, 0);
  fake().logout(status_response(204));
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_in("e@x", Plan{"pro", 1s})));
  client->sign_out();
  ASSERT_TRUE(service_->wait_for_count("POST", fake().path("/auth/logout"), 1, 5s));
  EXPECT_EQ(client->account_state(), signed_out());
  // The one refresh belongs to the start: a token that is still valid is used for the logout as it
  // is.
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 1u);
  auto logout = service_->requests_to("POST", fake().path("/auth/logout"));
  EXPECT_EQ(logout[0].header("authorization"), "Bearer " + access);
  EXPECT_EQ(warnings(), 0u);
}

TEST_F(SignInTest, SignOutWithASpentTokenRefreshesOnceThenLogsOut) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  // The start receives a token that is already spent, so the sign-out has to refresh before it can
  // log out. That makes two refreshes in all.
  fake().refresh_sequence(
      {testing::refresh_answer(spent_token("spent"), secret("r1-secret-value")),
       testing::refresh_answer(long_token("fresh"), secret("r2-secret-value"))});
  fake().quota_ok("e@x", "pro", 1, 0);
  fake().logout(status_response(401));  // already invalid: no warning
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_in("e@x", Plan{"pro", 1s})));
  client->sign_out();
  ASSERT_TRUE(service_->wait_for_count("POST", fake().path("/auth/logout"), 1, 5s));
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 2u);
  ASSERT_TRUE(wait_until_tasks_end());
  EXPECT_EQ(warnings(), 0u);
  auto saved = memory_store_->load();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(*saved);  // the refresh during sign-out stores nothing
}

TEST_F(SignInTest, AFailedServerSignOutOnlyWarns) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  fake().refresh_ok(long_token("t"), secret("r1-secret-value"));
  fake().quota_ok("e@x", "pro", 1, 0);
  fake().logout(status_response(500));
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_in("e@x", Plan{"pro", 1s})));
  client->sign_out();
  ASSERT_TRUE(
      wait_for_log("server sign-out failed: service unavailable: 500 Internal Server Error"));
  // The local sign-out stands whatever the service answers; its 500 leads only to the warning.
  EXPECT_EQ(client->account_state(), signed_out());
}

TEST_F(SignInTest, SignOutCancelsARunningSignIn) {
  ASSERT_NO_FATAL_FAILURE(start_linking());
  auto* client = client_.get();
  // Read once the link is shown, so the difference counts only the steps made by sign_out(). With
  // a sign-in running it advances the generation by two, for example from 5 to 7.
  const auto before = client->generation();
  client->sign_out();
  EXPECT_EQ(client->generation(), before + 2);
  ASSERT_TRUE(wait_for_log("signed out"));
  EXPECT_EQ(client->account_state(), signed_out());
}

}  // namespace
}  // namespace hushmark::client::test
