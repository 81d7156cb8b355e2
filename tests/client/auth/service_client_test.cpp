// The service client: restore, access tokens and their refresh, quota and plan, forgetting a
// refused token, the account-state cell.

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "client/auth/file_session_store.hpp"
#include "tests/client/auth/service_client_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace hushmark::client::test {
namespace {

using testing::json_response;
using testing::status_response;

// Restore shows the saved session before anything is asked of the service, then adds a plan once a
// refresh and a quota request have gone through. The answers are scripted before start_client,
// because the client begins restoring as soon as it is created.
TEST_F(ServiceClientTest, RestoredSessionSignsInThenRefreshesForTheQuota) {
  ASSERT_TRUE(memory_store_->save({secret("saved-refresh"), "saved@x.test"}));
  const auto access = long_token("a1");
  fake().refresh_ok(access, secret("next-refresh"));
  // The quota answer names a different address from the saved one, so the state awaited below
  // shows which of the two the client keeps: the saved one.
  fake().quota_ok("service@x.test", "pro", 3600, 0);
  auto client = start_client();

  ASSERT_TRUE(wait_for_state(signed_in("saved@x.test", Plan{"pro", 3600s})));
  auto refreshes = service_->requests_to("POST", fake().path("/auth/refresh"));
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0].body, "{\"refreshToken\":\"saved-refresh\"}");
  auto quotas = service_->requests_to("GET", fake().path("/live/quota"));
  ASSERT_EQ(quotas.size(), 1u);
  // The quota request carries the token the refresh has just given, which puts the refresh before
  // it.
  EXPECT_EQ(quotas[0].header("authorization"), "Bearer " + access);
  auto saved = memory_store_->load();
  ASSERT_TRUE(saved && *saved);
  // The rotated refresh token replaces the saved one while the email stays. Keeping the old token
  // would leave the next start with one the service has already exchanged.
  EXPECT_EQ(**saved, (StoredSession{"next-refresh", "saved@x.test"}));

  // The cached token is handed out from memory.
  EXPECT_EQ(run(client->access_token()), token(access));
  // Still one refresh after the call above: the token has 3600 s to live, so it is not yet due for
  // another.
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 1u);
  EXPECT_EQ(warnings(), 0u);
}

// An empty store is the normal first start, not a failure: the state has no reason and the log
// stays empty.
TEST_F(ServiceClientTest, NothingSavedGivesSignedOutSilently) {
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_out()));
  EXPECT_TRUE(log_.messages().empty());
  // With no session there is nothing to refresh, so both calls answer from memory, and the empty
  // request list below proves it.
  EXPECT_EQ(run(client->access_token()), kNoToken);
  EXPECT_EQ(run(client->fetch_quota()), std::nullopt);
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(ServiceClientTest, UnreadableSavedSessionWarnsAndSignsOut) {
  testing::TempDir dir;
  const auto path = dir.file("session.json");
  // The JSON is well formed but has no email, and a session without one counts as unreadable
  // rather than as half a session.
  std::ofstream(path) << R"({"refresh_token":"x"})";
  // start_client hands over whatever store_ holds at that moment, so the store has to be swapped
  // before it.
  store_ = std::make_shared<FileSessionStore>(path);
  start_client();
  ASSERT_TRUE(wait_for_state(signed_out()));
  auto messages = log_.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with("saved session unreadable: credential store: "))
      << messages[0];
  // The tail with the position comes from the JSON parser, so the test looks for its form and not
  // for exact numbers.
  EXPECT_NE(messages[0].find(" at line "), std::string::npos) << messages[0];
}

// Here the load throws instead of returning a StoreError. The client must catch that too, and it
// warns in words different from those for an unreadable session.
TEST_F(ServiceClientTest, AFailedLoadJobWarnsAndSignsOut) {
  auto store = use_gated_store();
  // Saving through records() goes round the gates, so the record is in place and the call is not
  // counted.
  ASSERT_TRUE(store->records().save({secret("kept-refresh-value"), "k@x.test"}));
  store->fail(Op::Load, "the load job broke down");
  start_client();
  ASSERT_TRUE(wait_for_state(signed_out()));
  EXPECT_EQ(log_.messages(),
            std::vector<std::string>{"session restore failed: the load job broke down"});
  EXPECT_EQ(saved(), StoredSession({"kept-refresh-value", "k@x.test"}));  // left as it was
  EXPECT_TRUE(service_->requests().empty());
}

// What the user does while the saved session is still being read, and the state it leaves.
struct DuringTheLoad {
  // Becomes the last part of the test's name through case_name, so it must be unique in the table
  // and hold letters and digits.
  const char* name;
  // Runs on the test's thread after the store has opened the pipe and before any byte of the
  // session is written.
  std::function<void(ServiceClient&)> act;
  AccountState after;
  // The whole log in order, compared exactly: an empty list means that not one line may be
  // written.
  std::vector<std::string> log;
};

class RestoreOvertaken : public ServiceClientTest,
                         public ::testing::WithParamInterface<DuringTheLoad> {};

// A named pipe stands in for the session file, so the load can be stopped halfway. The store's
// read cannot finish until the test writes and closes, which gives the action a sure place in the
// middle of the load.
TEST_P(RestoreOvertaken, TheRestorePublishesNothingAndInstallsNoSession) {
  testing::TempDir dir;
  const auto path = dir.file("session.fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  store_ = std::make_shared<FileSessionStore>(path);
  // Refresh and quota would both succeed if asked. A restore that wrongly installed the session
  // would therefore show in the counts at the end instead of failing quietly.
  fake().refresh_ok(long_token("a"), "r");
  fake().quota_ok("", "pro", 1, 0);
  // For the SignIn case: the code request fails at once, so the sign-in ends in a fixed state
  // without any polling.
  fake().device_code(status_response(503));
  auto client = start_client();
  // Opening the pipe for writing returns once the store is reading it: the load is under way.
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  GetParam().act(*client);
  // A complete, valid session, so the load itself succeeds and the action alone can be why its
  // result is dropped.
  const std::string text = R"({"refresh_token":"fifo-refresh","email":"fifo@x.test"})";
  // The text is far smaller than a pipe's buffer, so one write takes it whole. Closing the pipe
  // afterwards gives the reader its end of file; a store that reads to the end would otherwise
  // keep waiting.
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  // There is no state to wait for, since the restore should publish nothing. Once the tasks have
  // ended, a late publication would already have happened.
  ASSERT_TRUE(wait_until_tasks_end());
  EXPECT_EQ(client->account_state(), GetParam().after);
  EXPECT_EQ(log_.messages(), GetParam().log);
  // No session was installed, so none is refreshed or asked about.
  EXPECT_EQ(run(client->access_token()), kNoToken);
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 0u);
  EXPECT_EQ(fake().count("GET", "/live/quota"), 0u);
}

// Cancel publishes no state of its own, so the cell stays at Loading, yet the loaded session is
// still dropped. The other two leave the state of the user's own action, which the late load must
// not overwrite.
INSTANTIATE_TEST_SUITE_P(
    WhileLoading, RestoreOvertaken,
    ::testing::Values(
        DuringTheLoad{
            "Cancel", [](ServiceClient& c) { c.cancel_sign_in(); }, AccountState::Loading{}, {}},
        DuringTheLoad{
            "SignOut", [](ServiceClient& c) { c.sign_out(); }, signed_out(), {"signed out"}},
        DuringTheLoad{
            "SignIn",
            [](ServiceClient& c) { c.sign_in(); },
            signed_out(SignOutReason::Unreachable),
            {"sign-in code request failed: service unavailable: 503 Service Unavailable"}}),
    case_name<DuringTheLoad>);

TEST_F(ServiceClientTest, ConcurrentCallersShareOneRefresh) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  auto answer = testing::refresh_answer(long_token("shared"), secret("r1-secret-value"));
  answer.delay = 300ms;
  fake().refresh(answer);
  fake().quota_ok("e@x", "free", 5, 0);
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_in("e@x")));
  // Each on a strand of its own, as two sessions ask: they may run on both threads at once.
  auto first = asio::co_spawn(strand(), client->access_token(), asio::use_future);
  auto second = asio::co_spawn(strand(), client->access_token(), asio::use_future);
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a.is<AccessTokenOutcome::Token>());
  EXPECT_EQ(a, b);
  ASSERT_TRUE(wait_for_state(signed_in("e@x", Plan{"free", 5s})));
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 1u);
}

// True when the stop came before the token. The client is taken by value, so the coroutine's frame
// keeps a share of it while it runs.
asio::awaitable<bool> token_or_stop(std::shared_ptr<ServiceClient> client, CancellationToken stop) {
  using namespace boost::asio::experimental::awaitable_operators;
  // The operator cancels the side that loses and resumes when both have ended. Index 0 means the
  // token arrived first, index 1 the stop.
  auto outcome = co_await (client->access_token() || stop.wait());
  co_return outcome.index() == 1;
}

TEST_F(ServiceClientTest, ACallerThatStopsWaitingDoesNotLoseARefreshUnderWay) {
  // The service rotates the refresh token with every refresh, so a refresh it has answered
  // must be stored even when the session that asked for it has stopped meanwhile.
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  fake().refresh(status_response(503));
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_in("e@x")));
  ASSERT_TRUE(wait_for_log("token refresh failed: service unavailable: 503 Service Unavailable"));

  const auto access = long_token("rotated");
  auto answer = testing::refresh_answer(access, secret("r1-secret-value"));
  answer.delay = 300ms;
  fake().refresh(answer);
  CancellationToken stop;
  auto stopped = asio::co_spawn(strand(), token_or_stop(client_, stop), asio::use_future);
  ASSERT_TRUE(service_->wait_for_count("POST", fake().path("/auth/refresh"), 2, 5s));
  stop.cancel();
  ASSERT_EQ(stopped.wait_for(2s), std::future_status::ready);
  EXPECT_TRUE(stopped.get());

  // The refresh goes on to its end: the rotated pair is kept in memory and saved. The next
  // caller waits for the session lock, which the refresh holds until its pair is saved.
  EXPECT_EQ(run(client->access_token()), token(access));
  EXPECT_EQ(saved(), StoredSession({"r1-secret-value", "e@x"}));
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 2u);
}

TEST_F(ServiceClientTest, RefreshFailuresThatKeepTheSession) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  testing::ScriptedResponse limited = status_response(429);
  // A delay unlike the client's own 10s below, so the 7s can only come from the header.
  limited.headers.emplace_back("retry-after", "7");
  fake().refresh(limited);
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_in("e@x")));
  ASSERT_TRUE(wait_for_log("token refresh failed: too many requests, retry in 7s"));
  EXPECT_EQ(run(client->access_token()), AccessTokenOutcome(AccessTokenOutcome::RetryAfter{7s}));

  fake().refresh(status_response(502));
  // No retry-after is set here, so the delay is the client's own. The clock has not moved, so the
  // earlier 7s did not keep this call from reaching the service.
  EXPECT_EQ(run(client->access_token()), AccessTokenOutcome(AccessTokenOutcome::RetryAfter{10s}));
  EXPECT_TRUE(log_.contains("token refresh failed: service unavailable: 502 Bad Gateway"));
  EXPECT_EQ(client->account_state(), signed_in("e@x"));
  auto saved = memory_store_->load();
  EXPECT_TRUE(saved && *saved);
}

// A refresh the service refuses for good, the reason it gives, and the warning's error text.
struct Refused {
  const char* name;
  // The status of the refresh answer; the body plays no part in the cases here.
  unsigned status;
  SignOutReason reason;
  // The text after "token refresh failed: ", which is the same prefix for both refusals.
  const char* error;
};

const Refused kRefusals[] = {
    {"Expired401", 401, SignOutReason::Expired, "the session is no longer valid"},
    {"Blocked403", 403, SignOutReason::Blocked, "the account or address is blocked"},
};

class RefreshRefused : public ServiceClientTest, public ::testing::WithParamInterface<Refused> {};

// The log and the store are read as soon as the state appears, so the client has to warn and
// remove the saved session before it publishes the sign-out.
TEST_P(RefreshRefused, SignsOutWithTheReasonAndRemovesTheSavedSession) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  fake().refresh(status_response(GetParam().status));
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_out(GetParam().reason)));
  EXPECT_EQ(log_.messages(),
            std::vector<std::string>{fmt::format("token refresh failed: {}", GetParam().error)});
  EXPECT_EQ(saved(), std::nullopt);
  EXPECT_EQ(run(client->access_token()), kNoToken);
  // Asking for a token after the refusal does not try the refused refresh token again.
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 1u);
  EXPECT_EQ(fake().count("GET", "/live/quota"), 0u);
}

TEST_P(RefreshRefused, AStoreThatCannotRemoveTheSessionOnlyWarns) {
  auto store = use_gated_store();
  ASSERT_TRUE(store->records().save({secret("r0-secret-value"), "e@x"}));
  // Clear throws at its gate, before the record is touched. The sign-out must not depend on the
  // removal, so the same state is expected as in the test above.
  store->fail(Op::Clear, "the clear job broke down");
  fake().refresh(status_response(GetParam().status));
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_out(GetParam().reason)));
  EXPECT_EQ(log_.messages(),
            (std::vector<std::string>{fmt::format("token refresh failed: {}", GetParam().error),
                                      "saved session not removed: the clear job broke down"}));
  EXPECT_EQ(run(client->access_token()), kNoToken);  // gone from memory all the same
}

INSTANTIATE_TEST_SUITE_P(ByTheService, RefreshRefused, ::testing::ValuesIn(kRefusals),
                         case_name<Refused>);

TEST_F(ServiceClientTest, ASessionFileThatCannotBeRemovedOnlyWarns) {
  // A directory where the session file should be: reading and removing it both fail.
  testing::TempDir dir;
  const auto path = dir.file("session.json");
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  store_ = std::make_shared<FileSessionStore>(path);
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_out()));
  // Drops the warning from the failed load, leaving what sign_out writes.
  log_.clear();
  client->sign_out();
  // The state was signed out already, so waiting for it would return at once. The end of the tasks
  // is what shows that the removal has been tried.
  ASSERT_TRUE(wait_until_tasks_end());
  EXPECT_EQ(log_.messages(),
            (std::vector<std::string>{
                "saved session not removed: credential store: Is a directory (os error 21)",
                "signed out"}));
  EXPECT_EQ(client->account_state(), signed_out());
}

TEST_F(ServiceClientTest, Quota401TwiceRetriesOnceThenOnlyWarns) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  // Two different tokens, so the headers of the two quota requests tell whether the retry really
  // used a new one.
  fake().refresh_sequence({testing::refresh_answer(long_token("t1"), secret("r1-secret-value")),
                           testing::refresh_answer(long_token("t2"), secret("r2-secret-value"))});
  fake().quota(status_response(401));
  auto client = start_client();
  ASSERT_TRUE(wait_for_log("quota request failed: the session is no longer valid"));
  // One refresh for the first attempt and one for the retry. A second 401 starts no third round,
  // or a service that keeps refusing would be asked without end.
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 2u);
  auto quotas = service_->requests_to("GET", fake().path("/live/quota"));
  ASSERT_EQ(quotas.size(), 2u);
  EXPECT_NE(quotas[0].header("authorization"), quotas[1].header("authorization"));
  // A 401 on the quota does not end the session by itself; that takes a refused refresh or a 403.
  EXPECT_EQ(client->account_state(), signed_in("e@x"));
}

// After a quota request answered 401, the refresh for the second attempt fails.
struct SecondRefresh {
  const char* name;
  // Given to the refresh that follows the 401, after the restore's own refresh has succeeded.
  testing::ScriptedResponse answer;
  AccountState after;
  std::string warning;
};

class QuotaRetryRefreshFails : public ServiceClientTest,
                               public ::testing::WithParamInterface<SecondRefresh> {};

TEST_P(QuotaRetryRefreshFails, GivesNoneWithoutASecondQuotaRequest) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  const auto first = long_token("t1");
  fake().refresh_ok(first, secret("r1-secret-value"));
  fake().quota_ok("e@x", "pro", 60, 0);
  auto client = start_client();
  // The plan shows that the first refresh and quota request are done, so the answers can be
  // changed without the restore picking them up.
  ASSERT_TRUE(wait_for_state(signed_in("e@x", Plan{"pro", 60s})));
  log_.clear();

  fake().quota(status_response(401));
  fake().refresh(GetParam().answer);
  EXPECT_EQ(run(client->fetch_quota()), std::nullopt);
  // A 503 says nothing about the session, so the state stays with the old plan still in it. With
  // 401 or 403 the user is signed out.
  EXPECT_EQ(client->account_state(), GetParam().after);
  EXPECT_EQ(log_.messages(), std::vector<std::string>{GetParam().warning});
  // One quota request with the refused token, one refresh for a fresh one, and no more.
  auto quotas = service_->requests_to("GET", fake().path("/live/quota"));
  ASSERT_EQ(quotas.size(), 2u);
  EXPECT_EQ(quotas[1].header("authorization"), "Bearer " + first);
  // One from the restore and one for the retry, which failed and is not repeated.
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, QuotaRetryRefreshFails,
    ::testing::Values(
        SecondRefresh{"Unavailable503", status_response(503), signed_in("e@x", Plan{"pro", 60s}),
                      "token refresh failed: service unavailable: 503 Service Unavailable"},
        SecondRefresh{"Expired401", status_response(401), signed_out(SignOutReason::Expired),
                      "token refresh failed: the session is no longer valid"},
        SecondRefresh{"Blocked403", status_response(403), signed_out(SignOutReason::Blocked),
                      "token refresh failed: the account or address is blocked"}),
    case_name<SecondRefresh>);

TEST_F(ServiceClientTest, Quota403SignsOutAsBlocked) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  fake().refresh_ok(long_token("t1"), secret("r1-secret-value"));
  fake().quota(status_response(403));
  start_client();
  ASSERT_TRUE(wait_for_state(signed_out(SignOutReason::Blocked)));
  // The refresh succeeded and the quota was refused, yet the warning has the refresh wording: a
  // 403 on either ends the session with the same line. The loop below checks that no quota warning
  // is added.
  EXPECT_TRUE(log_.contains("token refresh failed: the account or address is blocked"));
  for (const auto& m : log_.messages()) EXPECT_FALSE(m.starts_with("quota request failed")) << m;
  auto saved = memory_store_->load();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(*saved);
}

TEST_F(ServiceClientTest, FetchQuotaGivesTheAnswerAndPublishesThePlan) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  fake().refresh_ok(long_token("t1"), secret("r1-secret-value"));
  fake().quota_ok("e@x", "pro", 90.5, 12);
  auto client = start_client();
  // The remaining time keeps its fraction: 90.5 seconds becomes 90500 ms.
  ASSERT_TRUE(wait_for_state(signed_in("e@x", Plan{"pro", 90500ms})));
  fake().quota_ok("e@x", "pro", 30, 12);
  auto quota = run(client->fetch_quota());
  ASSERT_TRUE(quota);
  EXPECT_EQ(*quota, (QuotaInfo{"e@x", "pro", 30s, 12s}));
  // Read without waiting, so the plan has to be published before fetch_quota returns.
  EXPECT_EQ(client->account_state(), signed_in("e@x", Plan{"pro", 30s}));
}

TEST_F(ServiceClientTest, ForgettingAnotherTokenKeepsTheCachedOne) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  const auto access = long_token("keep");
  fake().refresh_sequence({testing::refresh_answer(access, secret("r1-secret-value")),
                           testing::refresh_answer(long_token("new"), secret("r2-secret-value"))});
  fake().quota_ok("e@x", "free", 1, 0);
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_in("e@x", Plan{"free", 1s})));
  // The client compares the given token with the cached one and drops it when they match. A late
  // report about an older token thus cannot throw away a newer one.
  run(client->forget_access_token("some other token"));
  EXPECT_EQ(run(client->access_token()), token(access));
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 1u);
  run(client->forget_access_token(access));
  auto fresh = run(client->access_token());
  ASSERT_TRUE(fresh.is<AccessTokenOutcome::Token>());
  // After the right token is forgotten, the next call refreshes and takes the second answer of the
  // sequence.
  EXPECT_NE(fresh, token(access));
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 2u);
}

TEST_F(ServiceClientTest, PlanChangesWakeOnlyWhenTheyDiffer) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  fake().refresh_ok(long_token("t"), secret("r1-secret-value"));
  fake().quota_ok("e@x", "pro", 60, 0);
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_in("e@x", Plan{"pro", 60s})));
  auto receiver = client->subscribe();
  // Marks the current value as seen, so that has_changed below answers for set_plan alone.
  receiver.mark_seen();
  client->set_plan(Plan{"pro", 60s});
  // An equal plan wakes nobody, which spares subscribers from redrawing or recomputing the same
  // state.
  EXPECT_FALSE(receiver.has_changed());
  client->set_plan(Plan{"pro", 59s});
  EXPECT_TRUE(receiver.has_changed());
  EXPECT_EQ(client->account_state(), signed_in("e@x", Plan{"pro", 59s}));
  receiver.mark_seen();
  client->cancel_sign_in();  // not linking: nothing changes
  EXPECT_FALSE(receiver.has_changed());
}

TEST_F(ServiceClientTest, PlanIsDroppedUnlessSignedIn) {
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_out()));
  client->set_plan(Plan{"pro", 1s});
  // A signed-out state has no room for a plan, and a late one must not bring the account back.
  EXPECT_EQ(client->account_state(), signed_out());
  fake().device_code(status_response(503));
  testing::ScriptedResponse slow = status_response(503);
  // Holds the code request open for 2 s, so the state is still Linking when the plan is set.
  slow.delay = 2s;
  fake().device_code(slow);
  client->sign_in();
  client->set_plan(Plan{"pro", 1s});
  EXPECT_EQ(client->account_state(), AccountState(AccountState::Linking{}));
  client->cancel_sign_in();
}

TEST_F(ServiceClientTest, DebouncedQuotaChecks) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  fake().refresh_ok(long_token("t"), secret("r1-secret-value"));
  fake().quota_ok("e@x", "pro", 60, 0);
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_in("e@x", Plan{"pro", 60s})));
  // The restore's own quota request does not count for the debounce, so this call goes out at
  // once, and the one after it falls within the 5 s window and is dropped.
  client->check_quota_debounced();
  client->check_quota_debounced();
  ASSERT_TRUE(service_->wait_for_count("GET", fake().path("/live/quota"), 2, 5s));
  // The offset is added to the real clock, so the client measures 4.9 s plus whatever the test has
  // spent since the first call.
  clock_offset_.store(std::chrono::duration_cast<std::chrono::steady_clock::duration>(4900ms));
  client->check_quota_debounced();
  // With a full 5 s added the window is over however fast the test ran, so this call makes the
  // third request.
  clock_offset_.store(std::chrono::duration_cast<std::chrono::steady_clock::duration>(5s));
  client->check_quota_debounced();
  ASSERT_TRUE(service_->wait_for_count("GET", fake().path("/live/quota"), 3, 5s));
  // Three requests may be reached while a fourth is on its way. Once the tasks have ended, the
  // exact count holds.
  ASSERT_TRUE(wait_until_tasks_end());
  EXPECT_EQ(fake().count("GET", "/live/quota"), 3u);
}

TEST_F(ServiceClientTest, FileStoreKeepsTheRefreshedSession) {
  testing::TempDir dir;
  const auto path = dir.file("session.json");
  store_ = std::make_shared<FileSessionStore>(path);
  ASSERT_TRUE(store_->save({secret("file-r0-secret-value"), "f@x"}));
  fake().refresh_ok(long_token("t"), secret("file-r1-secret-value"));
  fake().quota_ok("f@x", "pro", 60, 0);
  start_client();
  ASSERT_TRUE(wait_for_state(signed_in("f@x", Plan{"pro", 60s})));
  // Compared as exact text, so the order of the keys and the absence of a final newline are part
  // of the check. The plan comes after the refresh, so the rotated token is on disk by now.
  EXPECT_EQ(testing::read_text_file(path),
            R"({"refresh_token":"file-r1-secret-value","email":"f@x"})");
}

TEST_F(ServiceClientTest, AFailedSaveOnlyWarns) {
  testing::TempDir dir;
  // The directory does not exist, so loading finds no session and saving fails.
  store_ = std::make_shared<FileSessionStore>(dir.file("missing/session.json"));
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_out()));
  // The expiry lies far ahead, so the sign-in cannot run out while it is polled.
  fake().device_code_ok("CODE", "dc", "2100-01-01T00:00:00Z");
  fake().device_poll({testing::poll_authorized(secret("poll-r-secret-value"), "s@x")});
  fake().refresh_ok(long_token("t"), secret("r1-secret-value"));
  fake().quota_ok("s@x", "free", 1, 0);
  client->sign_in();
  ASSERT_TRUE(wait_for_state(signed_in("s@x", Plan{"free", 1s})));
  bool warned = false;
  for (const auto& m : log_.messages())
    warned |= m.starts_with("session not saved: credential store: ");
  // Looks for at least one such warning and not an exact number, as both the sign-in and the
  // refresh after it give a token to save.
  EXPECT_TRUE(warned);
}

TEST(AccountStateText, PlanForm) {
  EXPECT_EQ(to_string(Plan{"pro", 3600s}), "Plan { tier: \"pro\", remaining: 3600s }");
  // From one second up the time is written in seconds with its fraction, 1500ms as 1.5s; below
  // that in milliseconds, as 250ms in the next line.
  EXPECT_EQ(to_string(Plan{"free", 1500ms}), "Plan { tier: \"free\", remaining: 1.5s }");
  EXPECT_EQ(to_string(Plan{"a\"b", 250ms}), "Plan { tier: \"a\\\"b\", remaining: 250ms }");
  // The newline comes out as a backslash and an n, so a tier name cannot begin a line of its own
  // where the text is logged.
  EXPECT_EQ(to_string(Plan{"pro\nforged line", 1s}),
            "Plan { tier: \"pro\\nforged line\", remaining: 1s }");
}

}  // namespace
}  // namespace hushmark::client::test
