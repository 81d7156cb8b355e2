#pragma once
// The process-wide account and API client: the signed-in session in memory, access tokens and
// their refresh, quota and plan, the saved session, device-code sign-in and sign-out, and the
// published account state. All its log lines use the target "client::auth".

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "client/api/api.hpp"
#include "client/auth/access_token.hpp"
#include "client/auth/account_state.hpp"
#include "client/auth/endpoints.hpp"
#include "client/auth/session_store.hpp"
#include "client/core/async_mutex.hpp"
#include "client/core/cancellation.hpp"
#include "client/core/latest_value.hpp"

namespace hushmark::client {

// Opens a link in the browser; what happens when it cannot is the opener's business.
using UrlOpener = std::function<void(const std::string&)>;

// What a request for an access token gives: a token, signed out (no token and nothing to wait
// for), or a time to wait before asking again.
struct AccessTokenOutcome {
  struct Token {
    std::string text;
    friend bool operator==(const Token&, const Token&) = default;
  };
  struct SignedOut {
    friend bool operator==(const SignedOut&, const SignedOut&) = default;
  };
  struct RetryAfter {
    std::chrono::nanoseconds delay{0};
    friend bool operator==(const RetryAfter&, const RetryAfter&) = default;
  };

  std::variant<SignedOut, Token, RetryAfter> value;

  AccessTokenOutcome() = default;
  template <class V>
  requires(!std::is_same_v<std::decay_t<V>, AccessTokenOutcome>) AccessTokenOutcome(V v)
      : value(std::move(v)) {}

  template <class V>
  const V* get() const {
    return std::get_if<V>(&value);
  }
  template <class V>
  bool is() const {
    return std::holds_alternative<V>(value);
  }

  friend bool operator==(const AccessTokenOutcome&, const AccessTokenOutcome&) = default;
};

struct ServiceClientOptions {
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  Clock clock;  // the monotonic clock; steady_clock when empty
  std::chrono::nanoseconds poll_interval = std::chrono::seconds(3);
  std::chrono::nanoseconds refresh_retry = std::chrono::seconds(10);
  std::chrono::nanoseconds quota_debounce = std::chrono::seconds(5);
  // Replaces the sign-in window derived from the code's expiry time when set.
  std::optional<std::chrono::nanoseconds> sign_in_window;
};

class ServiceClient : public std::enable_shared_from_this<ServiceClient> {
 public:
  // Starts restoring the saved session at once. `executor` runs the client's tasks, `blocking`
  // the store's operations.
  static std::shared_ptr<ServiceClient> create(std::shared_ptr<Api> api, Endpoints endpoints,
                                               std::shared_ptr<SessionStore> store,
                                               UrlOpener opener, asio::any_io_executor executor,
                                               asio::any_io_executor blocking,
                                               ServiceClientOptions options = {});

  void set_english_site(bool english) { english_site_.store(english); }
  bool english_site() const { return english_site_.load(); }
  const Endpoints& endpoints() const { return endpoints_; }
  const std::shared_ptr<Api>& api() const { return api_; }

  AccountState account_state() const { return state_.snapshot(); }
  LatestValueReceiver<AccountState> subscribe() const { return state_.subscribe(); }

  // For the sessions. Both run to their end on the client's strand: a caller that stops
  // waiting (a cancelled race) leaves at once, and a refresh under way is still stored.
  asio::awaitable<AccessTokenOutcome> access_token();
  asio::awaitable<std::optional<QuotaInfo>> fetch_quota();
  asio::awaitable<void> forget_access_token(std::string token);
  void set_plan(Plan plan);
  void check_quota();
  void check_quota_debounced();

  // For the properties' buttons; each returns at once.
  void sign_in();
  void cancel_sign_in();
  void open_link();
  void sign_out();

  // The generation moves on with every sign-in, cancellation and sign-out.
  std::uint64_t generation() const { return generation_.load(); }

 private:
  static constexpr std::string_view kLogTarget = "client::auth";

  ServiceClient(std::shared_ptr<Api> api, Endpoints endpoints, std::shared_ptr<SessionStore> store,
                UrlOpener opener, asio::any_io_executor executor, asio::any_io_executor blocking,
                ServiceClientOptions options);

  struct PollOutcome;

  std::chrono::steady_clock::time_point now() const;
  void set_account_state(AccountState state);
  // Publishes only while the generation still equals `generation`; true when it did (or the
  // state already held that value).
  bool publish_if_current(std::uint64_t generation, AccountState state);
  void clear_sign_in(std::uint64_t id);
  void open(const std::string& link) const;

  asio::awaitable<void> refresh_account();
  // The bodies of access_token and fetch_quota, which run them to their end on the client's
  // strand; `self` keeps the client alive for as long as they run.
  asio::awaitable<AccessTokenOutcome> access_token_task(std::shared_ptr<ServiceClient> self);
  asio::awaitable<std::optional<QuotaInfo>> fetch_quota_task(std::shared_ptr<ServiceClient> self);
  asio::awaitable<std::string> store_tokens(std::string email,
                                            TokenPair pair);  // session lock held
  asio::awaitable<void> remove_saved_session();
  // Puts back the session held before a sign-in whose result came too late to be shown, in
  // memory and in the store (nothing held: the saved session is removed).
  asio::awaitable<void> take_back_session(std::optional<AuthSession> previous);  // lock held
  asio::awaitable<AccessTokenOutcome> handle_auth_error(ApiError error);  // session lock held
  asio::awaitable<void> report_quota_error(ApiError error);
  asio::awaitable<PollOutcome> poll_until_done(DeviceCode code);
  // The end of a sign-in: stores and saves the exchanged session and shows it, while the
  // generation is still `generation`; true when it did.
  asio::awaitable<bool> install_signed_in(std::uint64_t generation, std::string email,
                                          TokenPair pair);

  static asio::awaitable<void> restore_saved_session(std::shared_ptr<ServiceClient> self,
                                                     std::uint64_t generation);
  static asio::awaitable<void> run_sign_in(std::shared_ptr<ServiceClient> self,
                                           CancellationToken token, std::uint64_t id,
                                           std::uint64_t generation);
  static asio::awaitable<void> run_sign_out(std::shared_ptr<ServiceClient> self);

  std::shared_ptr<Api> api_;
  Endpoints endpoints_;
  std::shared_ptr<SessionStore> store_;
  UrlOpener opener_;
  asio::any_io_executor executor_;
  asio::any_io_executor blocking_;
  ServiceClientOptions options_;

  LatestValueSender<AccountState> state_{AccountState::Loading{}};
  AsyncMutex session_lock_;
  std::optional<AuthSession> session_;  // under session_lock_

  std::mutex sign_in_mutex_;
  std::optional<std::pair<CancellationToken, std::uint64_t>> sign_in_slot_;
  std::mutex quota_mutex_;
  std::optional<std::chrono::steady_clock::time_point> last_quota_check_;
  std::atomic<std::uint64_t> next_sign_in_id_{0};
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> english_site_{false};
};

}  // namespace hushmark::client
