#pragma once
// A real service client at the loopback fake service, as the client tests make it: the Api it
// talks through, the client started on a run time, a saved session whose restore signs in, and
// waits on the account-state cell. What differs from one test to the next is spelled out in
// ServiceClientSetup and SavedSignIn; the rest is the same for every such test.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "client/api/api.hpp"
#include "client/auth/account_state.hpp"
#include "client/auth/service_client.hpp"
#include "client/auth/session_store.hpp"
#include "client/auth/stored_session.hpp"
#include "client/core/runtime.hpp"
#include "tests/support/fake_service.hpp"

namespace hushmark::testing {

// The site every test client is given; no test fetches from it.
inline constexpr std::string_view kTestSiteUrl = "https://site.test/";
// A live address nothing listens at, for clients whose sessions never connect.
inline constexpr std::string_view kUnusedLiveUrl = "ws://127.0.0.1:1/live";

// The Api a test client talks through: the fake service's API under the test user agent, with
// limits long enough that only a scripted delay runs into them.
std::expected<std::shared_ptr<client::Api>, client::ApiError> make_test_api(const FakeApi& api);

// What one test's client is made with. Every field has an initialiser (as in SavedSignIn), so
// that g++ takes a designated initialiser naming only some of them as complete.
struct ServiceClientSetup {
  std::shared_ptr<client::SessionStore> store{};  // where the restore looks for a saved session
  std::string live_url{kUnusedLiveUrl};
  client::UrlOpener opener = [](const std::string&) {};  // the links the client opens
  client::ServiceClientOptions options{};
};

// Makes the client at `api` (site kTestSiteUrl, API at the Api's base URL) on the run time's
// executors; its restore starts at once.
std::shared_ptr<client::ServiceClient> start_service_client(client::Runtime& runtime,
                                                            std::shared_ptr<client::Api> api,
                                                            ServiceClientSetup setup);

// A session saved before the client starts, and the service's answers to the restore it
// begins: the refresh hands out `access_token` (then `later_refreshes` in turn, the last one
// repeating), the quota request the plan of `tier` for the saved e-mail.
struct SavedSignIn {
  client::StoredSession saved{};
  std::string access_token{};
  std::string next_refresh_token{};  // the refresh cookie the first refresh sets
  std::vector<ScriptedResponse> later_refreshes{};
  std::string tier = "pro";
  double remaining_seconds = 3600;
};

// Saves the session in `store` and scripts the answers; the store's error when it cannot save.
std::expected<void, client::StoreError> script_saved_sign_in(FakeApi api,
                                                             client::SessionStore& store,
                                                             SavedSignIn sign_in);

using AccountCondition = std::function<bool(const client::AccountState&)>;

// The restore has ended, whichever way.
bool has_restored(const client::AccountState& state);
bool is_signed_in(const client::AccountState& state);
// Signed in, and the quota request's plan is shown.
bool shows_plan(const client::AccountState& state);

// Waits on the client's account-state cell until `condition` holds or `limit` has passed; true
// when it held. Run it with RuntimeTest::run.
boost::asio::awaitable<bool> account_reaches(
    const client::ServiceClient& client, AccountCondition condition,
    std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace hushmark::testing
