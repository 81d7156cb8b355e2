#include "client/auth/service_client.hpp"

#include <exception>
#include <mutex>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "client/core/detail/wait_set.hpp"
#include "client/core/log.hpp"

namespace hushmark::client {

namespace {

template <class F>
asio::awaitable<std::invoke_result_t<F&>> call_blocking(F operation) {
  co_return operation();
}

// Runs a store operation on the pool for blocking work; the error side is the job's own
// failure (an exception escaping the operation). Operations are passed as named objects:
// g++ 12 destroys a capturing lambda temporary twice when it is handed to a coroutine inside a
// co_await expression.
template <class F>
auto on_pool(asio::any_io_executor pool, F operation)
    -> asio::awaitable<std::expected<std::invoke_result_t<F&>, std::string>> {
  using R = std::invoke_result_t<F&>;
  try {
    auto task = call_blocking(operation);
    R result = co_await asio::co_spawn(pool, std::move(task), asio::use_awaitable);
    co_return result;
  } catch (const std::exception& e) {
    co_return std::unexpected(std::string(e.what()));
  }
}

// What went wrong with a save or clear run on the pool, from whichever side it failed.
std::optional<std::string> store_failure(
    const std::expected<std::expected<void, StoreError>, std::string>& outcome) {
  if (!outcome) return outcome.error();
  if (!*outcome) return to_string(outcome->error());
  return std::nullopt;
}

// Runs `task` on `executor` to its end even when the awaiting caller stops waiting. A caller
// that is cancelled (the losing side of a race) returns at once with operation_aborted while
// the task goes on: the service rotates the refresh token with every refresh, so a pair it has
// issued must still be stored, and a sign-out for an invalid session must still be finished.
template <class T>
asio::awaitable<T> run_to_end(asio::any_io_executor executor, asio::awaitable<T> task) {
  struct Shared {
    mutable std::mutex mutex;
    bool done = false;
    std::exception_ptr error;
    std::optional<T> value;
    std::shared_ptr<detail::WaitSet> waiters = std::make_shared<detail::WaitSet>();

    void finish(std::exception_ptr e, std::optional<T> v) {
      {
        std::lock_guard lock(mutex);
        if (done) return;
        done = true;
        error = std::move(e);
        value = std::move(v);
      }
      waiters->notify_all();
    }
  };
  // A task destroyed unfinished (its run time went away) releases its waiter as abandoned.
  struct Completion {
    explicit Completion(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
    ~Completion() {
      shared->finish(
          std::make_exception_ptr(boost::system::system_error(asio::error::operation_aborted)),
          std::nullopt);
    }
    std::shared_ptr<Shared> shared;
  };
  auto shared = std::make_shared<Shared>();
  auto completion = std::make_shared<Completion>(shared);
  auto on_done = [completion](std::exception_ptr e, T value) {
    completion->shared->finish(std::move(e), std::optional<T>(std::move(value)));
  };
  asio::co_spawn(executor, std::move(task), std::move(on_done));
  const Shared* raw = shared.get();
  auto ready = [raw] {
    std::lock_guard lock(raw->mutex);
    return raw->done;
  };
  co_await detail::WaitSet::wait(shared->waiters, ready);
  std::lock_guard lock(shared->mutex);
  if (shared->error) std::rethrow_exception(shared->error);
  co_return std::move(*shared->value);
}

}  // namespace

ServiceClient::ServiceClient(std::shared_ptr<Api> api, Endpoints endpoints,
                             std::shared_ptr<SessionStore> store, UrlOpener opener,
                             asio::any_io_executor executor, asio::any_io_executor blocking,
                             ServiceClientOptions options)
    : api_(std::move(api)),
      endpoints_(std::move(endpoints)),
      store_(std::move(store)),
      opener_(std::move(opener)),
      executor_(std::move(executor)),
      blocking_(std::move(blocking)),
      options_(std::move(options)) {}

std::shared_ptr<ServiceClient> ServiceClient::create(std::shared_ptr<Api> api, Endpoints endpoints,
                                                     std::shared_ptr<SessionStore> store,
                                                     UrlOpener opener,
                                                     asio::any_io_executor executor,
                                                     asio::any_io_executor blocking,
                                                     ServiceClientOptions options) {
  // The client's own tasks race their waits against cancellation (`a || b`); the losing wait is
  // cancelled through its slot, which must not happen on one thread while the operation sets
  // up on another. A strand keeps the pieces of the client's tasks on one thread at a time.
  asio::any_io_executor strand = asio::make_strand(executor);
  std::shared_ptr<ServiceClient> client(
      new ServiceClient(std::move(api), std::move(endpoints), std::move(store), std::move(opener),
                        strand, std::move(blocking), std::move(options)));
  // The generation is taken now, not when the task first runs: a sign-in, cancellation or
  // sign-out that comes before the load has finished, even before it has started, wins.
  asio::co_spawn(strand, restore_saved_session(client, client->generation_.load()), asio::detached);
  return client;
}

std::chrono::steady_clock::time_point ServiceClient::now() const {
  return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

void ServiceClient::set_account_state(AccountState state) {
  state_.send(std::move(state));
}

bool ServiceClient::publish_if_current(std::uint64_t generation, AccountState state) {
  // The generation is compared under the cell's write lock. A sign-in, cancellation or
  // sign-out moves it on before it takes that lock, so a result that was current when checked
  // cannot land after that operation's own publication (a cancelled sign-in never reappears).
  bool current = false;
  state_.send_if_modified([&](AccountState& value) {
    current = generation_.load() == generation;
    if (!current || value == state) return false;
    value = std::move(state);
    return true;
  });
  return current;
}

void ServiceClient::set_plan(Plan plan) {
  state_.send_if_modified([&](AccountState& state) {
    auto* signed_in = std::get_if<AccountState::SignedIn>(&state.value);
    if (!signed_in || signed_in->plan == plan) return false;
    signed_in->plan = std::move(plan);
    return true;
  });
}

asio::awaitable<void> ServiceClient::restore_saved_session(std::shared_ptr<ServiceClient> self,
                                                           std::uint64_t generation) {
  auto store = self->store_;
  auto load = [store] { return store->load(); };
  auto loaded = co_await on_pool(self->blocking_, load);
  if (self->generation_.load() != generation) co_return;
  if (!loaded) {
    log_warn(kLogTarget, "session restore failed: {}", loaded.error());
    self->set_account_state(AccountState::SignedOut{});
    co_return;
  }
  if (!*loaded) {
    log_warn(kLogTarget, "saved session unreadable: {}", loaded->error());
    self->set_account_state(AccountState::SignedOut{});
    co_return;
  }
  if (!**loaded) {
    self->set_account_state(AccountState::SignedOut{});
    co_return;
  }
  StoredSession saved = std::move(***loaded);
  {
    auto guard = co_await self->session_lock_.lock();
    if (self->generation_.load() != generation) co_return;
    // The session goes in before it is shown; should the generation move on before the
    // publication takes the cell's lock, the one held before comes back and nothing is shown.
    auto previous =
        std::exchange(self->session_, AuthSession{saved.refresh_token, saved.email, std::nullopt});
    if (!self->publish_if_current(generation, AccountState::SignedIn{saved.email, std::nullopt})) {
      self->session_ = std::move(previous);
      co_return;
    }
  }
  co_await self->refresh_account();
}

asio::awaitable<AccessTokenOutcome> ServiceClient::access_token() {
  co_return co_await run_to_end(executor_, access_token_task(shared_from_this()));
}

asio::awaitable<std::optional<QuotaInfo>> ServiceClient::fetch_quota() {
  co_return co_await run_to_end(executor_, fetch_quota_task(shared_from_this()));
}

asio::awaitable<AccessTokenOutcome> ServiceClient::access_token_task(
    std::shared_ptr<ServiceClient> self) {
  (void)self;
  auto guard = co_await session_lock_.lock();
  if (!session_) co_return AccessTokenOutcome::SignedOut{};
  if (session_->access && now() < session_->access->refresh_at)
    co_return AccessTokenOutcome::Token{session_->access->token};
  auto pair = co_await api_->refresh(session_->refresh_token);
  if (pair) {
    // Awaited apart: g++ 12 destroys a value awaited inside a braced initialiser twice.
    std::string fresh = co_await store_tokens(session_->email, std::move(*pair));
    co_return AccessTokenOutcome::Token{std::move(fresh)};
  }
  co_return co_await handle_auth_error(std::move(pair.error()));
}

asio::awaitable<std::string> ServiceClient::store_tokens(std::string email, TokenPair pair) {
  AuthSession session = AuthSession::from_tokens(email, pair, now(), wall_clock_seconds());
  auto store = store_;
  StoredSession record{pair.refresh_token, email};
  auto save = [store, record] { return store->save(record); };
  if (auto failure = store_failure(co_await on_pool(blocking_, save)))
    log_warn(kLogTarget, "session not saved: {}", *failure);
  std::string token = session.access->token;
  session_ = std::move(session);
  co_return token;
}

asio::awaitable<void> ServiceClient::take_back_session(std::optional<AuthSession> previous) {
  if (!previous) {
    session_.reset();
    co_await remove_saved_session();
    co_return;
  }
  auto store = store_;
  StoredSession record{previous->refresh_token, previous->email};
  auto save = [store, record] { return store->save(record); };
  session_ = std::move(previous);
  if (auto failure = store_failure(co_await on_pool(blocking_, save)))
    log_warn(kLogTarget, "session not saved: {}", *failure);
}

asio::awaitable<void> ServiceClient::remove_saved_session() {
  auto store = store_;
  auto clear = [store] { return store->clear(); };
  if (auto failure = store_failure(co_await on_pool(blocking_, clear)))
    log_warn(kLogTarget, "saved session not removed: {}", *failure);
}

asio::awaitable<AccessTokenOutcome> ServiceClient::handle_auth_error(ApiError error) {
  log_warn(kLogTarget, "token refresh failed: {}", error);
  switch (error.kind) {
    case ApiError::Kind::TooManyRequests:
      co_return AccessTokenOutcome::RetryAfter{error.wait};
    case ApiError::Kind::ServiceUnavailable:
    case ApiError::Kind::UnexpectedResponse:
      co_return AccessTokenOutcome::RetryAfter{options_.refresh_retry};
    case ApiError::Kind::SessionInvalid:
    case ApiError::Kind::Blocked:
      break;
  }
  const SignOutReason reason =
      error.kind == ApiError::Kind::Blocked ? SignOutReason::Blocked : SignOutReason::Expired;
  session_.reset();
  co_await remove_saved_session();
  set_account_state(AccountState::SignedOut{reason});
  co_return AccessTokenOutcome::SignedOut{};
}

asio::awaitable<std::optional<QuotaInfo>> ServiceClient::fetch_quota_task(
    std::shared_ptr<ServiceClient> self) {
  auto outcome = co_await access_token_task(self);
  const auto* token = outcome.get<AccessTokenOutcome::Token>();
  if (!token) co_return std::nullopt;
  auto quota = co_await api_->quota(token->text);
  if (!quota && quota.error().kind == ApiError::Kind::SessionInvalid) {
    // The service refused a token we thought good: one more try with a fresh one.
    co_await forget_access_token(token->text);
    auto again = co_await access_token_task(self);
    const auto* fresh = again.get<AccessTokenOutcome::Token>();
    if (!fresh) co_return std::nullopt;
    quota = co_await api_->quota(fresh->text);
  }
  if (quota) {
    set_plan(Plan{quota->tier, quota->remaining});
    co_return *quota;
  }
  co_await report_quota_error(std::move(quota.error()));
  co_return std::nullopt;
}

asio::awaitable<void> ServiceClient::report_quota_error(ApiError error) {
  if (error.kind == ApiError::Kind::Blocked) {
    auto guard = co_await session_lock_.lock();
    co_await handle_auth_error(std::move(error));
    co_return;
  }
  log_warn(kLogTarget, "quota request failed: {}", error);
}

asio::awaitable<void> ServiceClient::forget_access_token(std::string token) {
  auto self = shared_from_this();
  auto guard = co_await session_lock_.lock();
  if (session_ && session_->access && session_->access->token == token) session_->access.reset();
}

asio::awaitable<void> ServiceClient::refresh_account() {
  (void)co_await fetch_quota_task(shared_from_this());
}

void ServiceClient::check_quota() {
  auto self = shared_from_this();
  asio::co_spawn(
      executor_, [self]() -> asio::awaitable<void> { co_await self->refresh_account(); },
      asio::detached);
}

void ServiceClient::check_quota_debounced() {
  {
    std::lock_guard lock(quota_mutex_);
    const auto t = now();
    if (last_quota_check_ && t - *last_quota_check_ < options_.quota_debounce) return;
    last_quota_check_ = t;
  }
  check_quota();
}

}  // namespace hushmark::client
