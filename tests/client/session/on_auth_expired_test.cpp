// After a refusal of the access token: the token is forgotten in the real service client
// before the outcome is chosen, so the next attempt fetches a fresh one from the service.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "client/session/on_auth_expired.hpp"
#include "tests/client/auth/service_client_fixture.hpp"
#include "tests/client/session/policy/outcome_printing.hpp"

namespace hushmark::client::test {
namespace {

using TimePoint = std::chrono::steady_clock::time_point;

constexpr TimePoint kT0 = TimePoint{} + 1000h;
const SessionOutcome kReconnect{SessionOutcome::ReconnectNow{}};

class OnAuthExpiredTest : public ServiceClientTest {
 protected:
  // Signed in with `first` as the cached access token; later refreshes answer `later` in turn.
  ServiceClient* signed_in_with(const std::string& first,
                                std::vector<testing::ScriptedResponse> later) {
    EXPECT_TRUE(testing::script_saved_sign_in(fake(), *memory_store_,
                                              {.saved = {secret("r0-secret-value"), "e@x"},
                                               .access_token = first,
                                               .next_refresh_token = secret("r1-secret-value"),
                                               .later_refreshes = std::move(later),
                                               .tier = "free",
                                               .remaining_seconds = 1}));
    auto client = start_client();
    EXPECT_TRUE(wait_for_state(signed_in("e@x", Plan{"free", 1s})));
    return client;
  }
  std::size_t refreshes() { return fake().count("POST", "/auth/refresh"); }

  // The session's own state, which the coroutine refers to while it runs.
  std::optional<TimePoint> last_auth_expired_;
  std::uint32_t attempts_ = 0;
  std::atomic<TimePoint> now_{kT0};
  SessionTimings timings() {
    SessionTimings t;
    t.clock = [this] { return now_.load(); };
    return t;
  }
};

TEST_F(OnAuthExpiredTest, ForgetsTheRefusedTokenThenDecides) {
  const auto first = long_token("first");
  const auto second = long_token("second");
  auto client = signed_in_with(
      first, {testing::refresh_answer(second, secret("r2-secret-value")),
              testing::refresh_answer(long_token("third"), secret("r3-secret-value"))});
  ASSERT_EQ(run(client->access_token()), token(first));
  ASSERT_EQ(refreshes(), 1u);

  // The first refusal reconnects at once, and the next token is fetched from the service.
  EXPECT_EQ(run(on_auth_expired(*client, first, last_auth_expired_, attempts_, timings())),
            kReconnect);
  EXPECT_EQ(last_auth_expired_, kT0);
  EXPECT_EQ(attempts_, 0u);
  EXPECT_EQ(refreshes(), 1u);  // forgetting asks the service nothing
  EXPECT_EQ(run(client->access_token()), token(second));
  EXPECT_EQ(refreshes(), 2u);

  // That one refused 59 s later: a back-off, and the token is still forgotten.
  now_ = kT0 + 59s;
  const SessionOutcome again =
      run(on_auth_expired(*client, second, last_auth_expired_, attempts_, timings()));
  const auto* retry = std::get_if<SessionOutcome::Retry>(&again.value);
  ASSERT_NE(retry, nullptr) << ::testing::PrintToString(again);
  EXPECT_EQ(retry->reason, Problem::ServerUnavailable);
  EXPECT_GE(retry->after, 200ms);
  EXPECT_LT(retry->after, 300ms);
  EXPECT_EQ(attempts_, 1u);
  EXPECT_EQ(last_auth_expired_, kT0 + 59s);
  auto third = run(client->access_token());
  ASSERT_TRUE(third.is<AccessTokenOutcome::Token>());
  EXPECT_NE(third, token(second));
  EXPECT_EQ(refreshes(), 3u);
}

TEST_F(OnAuthExpiredTest, DecidesOnlyOnceTheTokenIsForgotten) {
  // The client is busy with a slow refresh, which holds its session: forgetting has to wait
  // for it, and the decision (which reads the clock) has to wait for the forgetting.
  constexpr auto kRefreshDelay = 300ms;
  const auto first = long_token("first");
  testing::ScriptedResponse slow =
      testing::refresh_answer(long_token("second"), secret("r2-secret-value"));
  slow.delay = kRefreshDelay;
  auto client = signed_in_with(first, {slow});
  run(client->forget_access_token(first));

  const auto started = std::chrono::steady_clock::now();
  auto busy = asio::co_spawn(strand(), client->access_token(), asio::use_future);
  ASSERT_TRUE(service_->wait_for_count("POST", fake().path("/auth/refresh"), 2, 5s));

  std::atomic<TimePoint> decided_at{};
  SessionTimings t = timings();
  t.clock = [this, &decided_at] {
    decided_at = std::chrono::steady_clock::now();
    return now_.load();
  };
  EXPECT_EQ(run(on_auth_expired(*client, first, last_auth_expired_, attempts_, t)), kReconnect);
  EXPECT_GE(decided_at.load() - started, kRefreshDelay);
  ASSERT_EQ(busy.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(busy.get().is<AccessTokenOutcome::Token>());
}

}  // namespace
}  // namespace hushmark::client::test
