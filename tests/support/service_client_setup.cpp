#include "tests/support/service_client_setup.hpp"

#include <utility>

#include <boost/asio/awaitable.hpp>

#include "client/core/latest_value.hpp"
#include "client/core/timeout.hpp"

namespace hushmark::testing {

namespace asio = boost::asio;
using namespace std::chrono_literals;

std::expected<std::shared_ptr<client::Api>, client::ApiError> make_test_api(const FakeApi& api) {
  return client::Api::create(api.base_url(), "agent/1",
                             {.request_timeout = 5000ms, .connect_timeout = 5000ms});
}

std::shared_ptr<client::ServiceClient> start_service_client(client::Runtime& runtime,
                                                            std::shared_ptr<client::Api> api,
                                                            ServiceClientSetup setup) {
  client::Endpoints endpoints{std::string(kTestSiteUrl), api->base_url(),
                              std::move(setup.live_url)};
  return client::ServiceClient::create(std::move(api), std::move(endpoints), std::move(setup.store),
                                       std::move(setup.opener), runtime.executor(),
                                       runtime.blocking_executor(), std::move(setup.options));
}

std::expected<void, client::StoreError> script_saved_sign_in(FakeApi api,
                                                             client::SessionStore& store,
                                                             SavedSignIn sign_in) {
  if (auto saved = store.save(sign_in.saved); !saved) return saved;
  std::vector<ScriptedResponse> refreshes{
      refresh_answer(sign_in.access_token, sign_in.next_refresh_token)};
  for (auto& answer : sign_in.later_refreshes) refreshes.push_back(std::move(answer));
  api.refresh_sequence(std::move(refreshes));
  api.quota_ok(sign_in.saved.email, sign_in.tier, sign_in.remaining_seconds, 0);
  return {};
}

bool has_restored(const client::AccountState& state) {
  return !state.is<client::AccountState::Loading>();
}

bool is_signed_in(const client::AccountState& state) {
  return state.is<client::AccountState::SignedIn>();
}

bool shows_plan(const client::AccountState& state) {
  const auto* in = state.get<client::AccountState::SignedIn>();
  return in && in->plan;
}

asio::awaitable<bool> account_reaches(const client::ServiceClient& client,
                                      AccountCondition condition, std::chrono::milliseconds limit) {
  client::LatestValueReceiver<client::AccountState> receiver = client.subscribe();
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition(receiver.snapshot_and_mark_seen())) co_return true;
    auto changed =
        co_await client::with_timeout(receiver.changed(), until - std::chrono::steady_clock::now());
    if (!changed || !*changed) co_return condition(receiver.snapshot());
  }
}

}  // namespace hushmark::testing
