// The service client: restore, access tokens and their refresh, quota and plan, forgetting a
// refused token, the account-state cell.

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>

#include "client/auth/file_session_store.hpp"
#include "tests/client/auth/service_client_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace hushmark::client::test {
namespace {

using testing::json_response;
using testing::status_response;

TEST_F(ServiceClientTest, RestoredSessionSignsInThenRefreshesForTheQuota) {
  ASSERT_TRUE(memory_store_->save({secret("saved-refresh"), "saved@x.test"}));
  const auto access = long_token("a1");
  fake().refresh_ok(access, secret("next-refresh"));
  fake().quota_ok("service@x.test", "pro", 3600, 0);
  auto client = start_client();

  ASSERT_TRUE(wait_for_state(signed_in("saved@x.test", Plan{"pro", 3600s})));
  auto refreshes = service_->requests_to("POST", fake().path("/auth/refresh"));
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0].body, "{\"refreshToken\":\"saved-refresh\"}");
  auto quotas = service_->requests_to("GET", fake().path("/live/quota"));
  ASSERT_EQ(quotas.size(), 1u);
  EXPECT_EQ(quotas[0].header("authorization"), "Bearer " + access);
  auto saved = memory_store_->load();
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ(**saved, (StoredSession{"next-refresh", "saved@x.test"}));

  // The cached token is handed out from memory.
  auto token = run(client->access_token());
  EXPECT_EQ(token.kind, AccessTokenOutcome::Kind::Token);
  EXPECT_EQ(token.token, access);
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 1u);
  EXPECT_EQ(warnings(), 0u);
}

TEST_F(ServiceClientTest, NothingSavedGivesSignedOutSilently) {
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_out()));
  EXPECT_TRUE(log_.messages().empty());
  EXPECT_EQ(run(client->access_token()).kind, AccessTokenOutcome::Kind::SignedOut);
  EXPECT_EQ(run(client->fetch_quota()), std::nullopt);
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(ServiceClientTest, UnreadableSavedSessionWarnsAndSignsOut) {
  testing::TempDir dir;
  const auto path = dir.file("session.json");
  std::ofstream(path) << R"({"refresh_token":"x"})";
  store_ = std::make_shared<FileSessionStore>(path);
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_out()));
  auto messages = log_.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with("saved session unreadable: credential store: "))
      << messages[0];
  EXPECT_NE(messages[0].find(" at line "), std::string::npos) << messages[0];
}

TEST_F(ServiceClientTest, ACancellationDuringTheLoadMakesTheRestorePublishNothing) {
  testing::TempDir dir;
  const auto path = dir.file("session.fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  store_ = std::make_shared<FileSessionStore>(path);
  fake().refresh_ok(long_token("a"), "r");
  fake().quota_ok("", "pro", 1, 0);
  auto client = start_client();
  // Opening the pipe for writing returns once the store is reading it: the load is under way.
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  client->cancel_sign_in();
  const std::string text = R"({"refresh_token":"fifo-refresh","email":"fifo@x.test"})";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  // Nothing is published and no session is installed.
  EXPECT_EQ(run(client->access_token()).kind, AccessTokenOutcome::Kind::SignedOut);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(client->account_state(), AccountState(AccountState::Loading{}));
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(ServiceClientTest, ConcurrentCallersShareOneRefresh) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  auto answer = testing::refresh_answer(long_token("shared"), secret("r1-secret-value"));
  answer.delay = 300ms;
  fake().refresh(answer);
  fake().quota_ok("e@x", "free", 5, 0);
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_in("e@x")));
  auto first = asio::co_spawn(runtime_->executor(), client->access_token(), asio::use_future);
  auto second = asio::co_spawn(runtime_->executor(), client->access_token(), asio::use_future);
  auto a = first.get();
  auto b = second.get();
  ASSERT_EQ(a.kind, AccessTokenOutcome::Kind::Token);
  EXPECT_EQ(a.token, b.token);
  ASSERT_TRUE(wait_for_state(signed_in("e@x", Plan{"free", 5s})));
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 1u);
}

asio::awaitable<bool> token_or_stop(std::shared_ptr<ServiceClient> client, CancellationToken stop) {
  using namespace boost::asio::experimental::awaitable_operators;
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
  auto stopped = asio::co_spawn(asio::make_strand(runtime_->executor()),
                                token_or_stop(client, stop), asio::use_future);
  ASSERT_TRUE(service_->wait_for_count("POST", fake().path("/auth/refresh"), 2, 5s));
  stop.cancel();
  ASSERT_EQ(stopped.wait_for(2s), std::future_status::ready);
  EXPECT_TRUE(stopped.get());

  // The refresh goes on to its end: the rotated pair is kept in memory and saved.
  for (int i = 0; i < 200; ++i) {
    auto saved = memory_store_->load();
    if (saved && *saved && (*saved)->refresh_token == "r1-secret-value") break;
    std::this_thread::sleep_for(10ms);
  }
  auto saved = memory_store_->load();
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ((*saved)->refresh_token, "r1-secret-value");
  auto token = run(client->access_token());
  ASSERT_EQ(token.kind, AccessTokenOutcome::Kind::Token);
  EXPECT_EQ(token.token, access);
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 2u);
}

TEST_F(ServiceClientTest, RefreshFailuresThatKeepTheSession) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  testing::ScriptedResponse limited = status_response(429);
  limited.headers.emplace_back("retry-after", "7");
  fake().refresh(limited);
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_in("e@x")));
  ASSERT_TRUE(wait_for_log("token refresh failed: too many requests, retry in 7s"));
  auto outcome = run(client->access_token());
  EXPECT_EQ(outcome.kind, AccessTokenOutcome::Kind::RetryAfter);
  EXPECT_EQ(outcome.retry_after, 7s);

  fake().refresh(status_response(502));
  outcome = run(client->access_token());
  EXPECT_EQ(outcome.kind, AccessTokenOutcome::Kind::RetryAfter);
  EXPECT_EQ(outcome.retry_after, 10s);
  EXPECT_TRUE(log_.contains("token refresh failed: service unavailable: 502 Bad Gateway"));
  EXPECT_EQ(client->account_state(), signed_in("e@x"));
  auto saved = memory_store_->load();
  EXPECT_TRUE(saved && *saved);
}

TEST_F(ServiceClientTest, RefreshAnswered401SignsOutAsExpired) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  fake().refresh(status_response(401));
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_out(SignOutReason::Expired)));
  EXPECT_TRUE(log_.contains("token refresh failed: the session is no longer valid"));
  auto saved = memory_store_->load();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(*saved);
  EXPECT_EQ(run(client->access_token()).kind, AccessTokenOutcome::Kind::SignedOut);
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 1u);
  EXPECT_EQ(fake().count("GET", "/live/quota"), 0u);
}

TEST_F(ServiceClientTest, Quota401TwiceRetriesOnceThenOnlyWarns) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  fake().refresh_sequence({testing::refresh_answer(long_token("t1"), secret("r1-secret-value")),
                           testing::refresh_answer(long_token("t2"), secret("r2-secret-value"))});
  fake().quota(status_response(401));
  auto client = start_client();
  ASSERT_TRUE(wait_for_log("quota request failed: the session is no longer valid"));
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 2u);
  auto quotas = service_->requests_to("GET", fake().path("/live/quota"));
  ASSERT_EQ(quotas.size(), 2u);
  EXPECT_NE(quotas[0].header("authorization"), quotas[1].header("authorization"));
  EXPECT_EQ(client->account_state(), signed_in("e@x"));
}

TEST_F(ServiceClientTest, Quota403SignsOutAsBlocked) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  fake().refresh_ok(long_token("t1"), secret("r1-secret-value"));
  fake().quota(status_response(403));
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_out(SignOutReason::Blocked)));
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
  ASSERT_TRUE(wait_for_state(signed_in("e@x", Plan{"pro", 90500ms})));
  fake().quota_ok("e@x", "pro", 30, 12);
  auto quota = run(client->fetch_quota());
  ASSERT_TRUE(quota);
  EXPECT_EQ(*quota, (QuotaInfo{"e@x", "pro", 30s, 12s}));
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
  run(client->forget_access_token("some other token"));
  EXPECT_EQ(run(client->access_token()).token, access);
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 1u);
  run(client->forget_access_token(access));
  EXPECT_NE(run(client->access_token()).token, access);
  EXPECT_EQ(fake().count("POST", "/auth/refresh"), 2u);
}

TEST_F(ServiceClientTest, PlanChangesWakeOnlyWhenTheyDiffer) {
  ASSERT_TRUE(memory_store_->save({secret("r0-secret-value"), "e@x"}));
  fake().refresh_ok(long_token("t"), secret("r1-secret-value"));
  fake().quota_ok("e@x", "pro", 60, 0);
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_in("e@x", Plan{"pro", 60s})));
  auto receiver = client->subscribe();
  receiver.mark_seen();
  client->set_plan(Plan{"pro", 60s});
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
  EXPECT_EQ(client->account_state(), signed_out());
  fake().device_code(status_response(503));
  testing::ScriptedResponse slow = status_response(503);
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
  client->check_quota_debounced();
  client->check_quota_debounced();
  ASSERT_TRUE(service_->wait_for_count("GET", fake().path("/live/quota"), 2, 5s));
  clock_offset_.store(std::chrono::duration_cast<std::chrono::steady_clock::duration>(4900ms));
  client->check_quota_debounced();
  clock_offset_.store(std::chrono::duration_cast<std::chrono::steady_clock::duration>(5s));
  client->check_quota_debounced();
  ASSERT_TRUE(service_->wait_for_count("GET", fake().path("/live/quota"), 3, 5s));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(fake().count("GET", "/live/quota"), 3u);
}

TEST_F(ServiceClientTest, FileStoreKeepsTheRefreshedSession) {
  testing::TempDir dir;
  const auto path = dir.file("session.json");
  store_ = std::make_shared<FileSessionStore>(path);
  ASSERT_TRUE(store_->save({secret("file-r0-secret-value"), "f@x"}));
  fake().refresh_ok(long_token("t"), secret("file-r1-secret-value"));
  fake().quota_ok("f@x", "pro", 60, 0);
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_in("f@x", Plan{"pro", 60s})));
  EXPECT_EQ(testing::read_text_file(path),
            R"({"refresh_token":"file-r1-secret-value","email":"f@x"})");
}

TEST_F(ServiceClientTest, AFailedSaveOnlyWarns) {
  testing::TempDir dir;
  store_ = std::make_shared<FileSessionStore>(dir.file("missing/session.json"));
  auto client = start_client();
  ASSERT_TRUE(wait_for_state(signed_out()));
  fake().device_code_ok("CODE", "dc", "2100-01-01T00:00:00Z");
  fake().device_poll({testing::poll_authorized(secret("poll-r-secret-value"), "s@x")});
  fake().refresh_ok(long_token("t"), secret("r1-secret-value"));
  fake().quota_ok("s@x", "free", 1, 0);
  client->sign_in();
  ASSERT_TRUE(wait_for_state(signed_in("s@x", Plan{"free", 1s})));
  bool warned = false;
  for (const auto& m : log_.messages())
    warned |= m.starts_with("session not saved: credential store: ");
  EXPECT_TRUE(warned);
}

TEST(AccountStateText, PlanForm) {
  EXPECT_EQ(to_string(Plan{"pro", 3600s}), "Plan { tier: \"pro\", remaining: 3600s }");
  EXPECT_EQ(to_string(Plan{"free", 1500ms}), "Plan { tier: \"free\", remaining: 1.5s }");
  EXPECT_EQ(to_string(Plan{"a\"b", 250ms}), "Plan { tier: \"a\\\"b\", remaining: 250ms }");
  EXPECT_EQ(to_string(Plan{"pro\nforged line", 1s}),
            "Plan { tier: \"pro\\nforged line\", remaining: 1s }");
}

}  // namespace
}  // namespace hushmark::client::test
