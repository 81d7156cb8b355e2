// Device-code sign-in, its cancellation, re-opening the link, and sign-out.

#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "client/auth/service_client.hpp"
#include "client/core/log.hpp"
#include "client/core/sleep.hpp"

namespace hushmark::client {

using namespace boost::asio::experimental::awaitable_operators;

// How the polling ended: the user confirmed the code, or the sign-in failed for a reason.
struct ServiceClient::PollOutcome {
  struct Authorized {
    std::string refresh_token;
    std::string email;  // empty when the answer names no user
  };
  std::variant<Authorized, SignOutReason> value;
};

void ServiceClient::open(const std::string& link) const {
  if (!opener_) return;
  try {
    opener_(link);
  } catch (...) {
    // The opener reports its own failures; a sign-in never depends on the browser.
  }
}

// Moves the generation on before publishing Linking, so a result still on its way from an earlier
// attempt fails its check in publish_if_current. The slot holds one attempt at a time: the earlier
// token is cancelled and replaced under one lock. The link code stays empty until run_sign_in has
// received one.
void ServiceClient::sign_in() {
  const std::uint64_t generation = ++generation_;
  const std::uint64_t id = next_sign_in_id_++;
  CancellationToken token;
  {
    std::lock_guard lock(sign_in_mutex_);
    if (sign_in_slot_) sign_in_slot_->first.cancel();
    sign_in_slot_.emplace(token, id);
  }
  set_account_state(AccountState::Linking{});
  asio::co_spawn(executor_, run_sign_in(shared_from_this(), token, id, generation), asio::detached);
}

// Clears the slot only for the attempt that owns it. If attempt 0 ends after attempt 1 has taken
// the slot, the ids differ and attempt 1 can still be cancelled.
void ServiceClient::clear_sign_in(std::uint64_t id) {
  std::lock_guard lock(sign_in_mutex_);
  if (sign_in_slot_ && sign_in_slot_->second == id) sign_in_slot_.reset();
}

// Works in every phase of a sign-in: the token ends the waits for the code and for the
// confirmation, and the new generation stops a later result from being shown. Only a Linking state
// is changed, so with a user already shown as signed in the published state stays.
void ServiceClient::cancel_sign_in() {
  ++generation_;
  std::optional<CancellationToken> running;
  {
    std::lock_guard lock(sign_in_mutex_);
    if (sign_in_slot_) running = sign_in_slot_->first;
    sign_in_slot_.reset();
  }
  // Cancelled from a copy, after sign_in_mutex_ has been released, so nothing triggered by the
  // cancellation runs under that lock.
  if (running) running->cancel();
  state_.send_if_modified([](AccountState& state) {
    if (!state.is<AccountState::Linking>()) return false;
    state = AccountState::SignedOut{};
    return true;
  });
}

void ServiceClient::open_link() {
  const AccountState state = account_state();
  const auto* linking = state.get<AccountState::Linking>();
  // Between sign_in and the arrival of the code the state is Linking with an empty code, and there
  // is no link to open yet.
  if (!linking || linking->code.empty()) return;
  open(link_url(endpoints_.site_url, english_site(), linking->code));
}

void ServiceClient::sign_out() {
  ++generation_;
  cancel_sign_in();
  asio::co_spawn(executor_, run_sign_out(shared_from_this()), asio::detached);
}

// Sleeps before each request, so the deadline is checked right before polling. With a 3 s
// interval, a 10 s window and quick answers, it polls at about 3, 6 and 9 s and ends with
// CodeExpired at 12 s.
asio::awaitable<ServiceClient::PollOutcome> ServiceClient::poll_until_done(DeviceCode code) {
  for (;;) {
    co_await sleep_for(options_.poll_interval);
    if (now() >= code.deadline) co_return PollOutcome{SignOutReason::CodeExpired};
    auto poll = co_await api_->device_poll(code.device_code);
    if (poll) {
      auto* authorized = std::get_if<DevicePoll::Authorized>(&poll->state);
      if (authorized == nullptr) continue;  // still pending
      co_return PollOutcome{PollOutcome::Authorized{std::move(authorized->refresh_token),
                                                    std::move(authorized->email)}};
    }
    switch (poll.error().kind) {
      case ApiError::Kind::SessionInvalid:
        co_return PollOutcome{SignOutReason::CodeExpired};
      case ApiError::Kind::Blocked:
        co_return PollOutcome{SignOutReason::Blocked};
      case ApiError::Kind::TooManyRequests:
        // This wait comes on top of the interval at the head of the loop: a wait of 5 s with a 3 s
        // interval gives 8 s until the next poll, and the deadline is checked before it.
        co_await sleep_for(poll.error().wait);
        break;
      case ApiError::Kind::ServiceUnavailable:
      case ApiError::Kind::UnexpectedResponse:
        break;  // transient: keep polling until the deadline
    }
  }
}

// Runs one attempt from code request to installed session. Both long waits race against the token,
// and each state it shows goes through publish_if_current with the generation taken in sign_in.
asio::awaitable<void> ServiceClient::run_sign_in(std::shared_ptr<ServiceClient> self,
                                                 CancellationToken token, std::uint64_t id,
                                                 std::uint64_t generation) {
  auto requested = co_await (self->api_->device_code() || token.wait());
  // Index 1 means the token's wait won. Whoever cancelled has already moved the generation on and
  // sees to the state, so nothing is published here.
  if (requested.index() == 1) co_return;
  auto code = std::move(std::get<0>(requested));
  if (!code) {
    log_warn(kLogTarget, "sign-in code request failed: {}", code.error());
    self->clear_sign_in(id);
    self->publish_if_current(generation, AccountState::SignedOut{SignOutReason::Unreachable});
    co_return;
  }
  // The deadline is kept on this client's own monotonic clock.
  const auto window = self->options_.sign_in_window
                          ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                *self->options_.sign_in_window)
                          : code->deadline - std::chrono::steady_clock::now();
  // Only the time left is carried over, because poll_until_done compares the deadline with now(),
  // which may come from the clock in the options. If 600 s are left and that clock reads 50 s, the
  // deadline becomes 650 s.
  code->deadline = self->now() + window;

  // A newer sign-in, a cancellation or a sign-out has taken over when this is no longer
  // current: end without publishing, opening or clearing the slot.
  const std::string link = link_url(self->endpoints_.site_url, self->english_site(), code->code);
  if (!self->publish_if_current(generation, AccountState::Linking{code->code, link})) co_return;
  self->open(link);

  auto polled = co_await (self->poll_until_done(std::move(*code)) || token.wait());
  if (polled.index() == 1) co_return;
  PollOutcome outcome = std::move(std::get<0>(polled));
  self->clear_sign_in(id);
  if (const auto* reason = std::get_if<SignOutReason>(&outcome.value)) {
    self->publish_if_current(generation, AccountState::SignedOut{*reason});
    co_return;
  }
  auto& authorized = std::get<PollOutcome::Authorized>(outcome.value);

  // From here on a cancellation acts only through the generation.
  auto pair = co_await self->api_->refresh(authorized.refresh_token);
  if (!pair) {
    log_warn(kLogTarget, "sign-in exchange failed: {}", pair.error());
    self->publish_if_current(generation, AccountState::SignedOut{SignOutReason::Unreachable});
    co_return;
  }
  // refresh_account takes session_lock_ itself through access_token_task, so it has to wait until
  // install_signed_in has returned and released its guard.
  if (co_await self->install_signed_in(generation, std::move(authorized.email), std::move(*pair)))
    co_await self->refresh_account();
}

asio::awaitable<bool> ServiceClient::install_signed_in(std::uint64_t generation, std::string email,
                                                       TokenPair pair) {
  auto guard = co_await session_lock_.lock();
  // Checked before anything is written, so an attempt already overtaken leaves both the held
  // session and the store untouched.
  if (generation_.load() != generation) co_return false;
  // store_tokens overwrites session_ and the saved record, so the earlier session is copied first
  // for take_back_session.
  std::optional<AuthSession> previous = session_;
  co_await store_tokens(email, std::move(pair));
  // The save takes a while; a cancellation, sign-out or newer sign-in in the meantime has
  // already shown its own state, and the new session must not appear over it.
  if (!publish_if_current(generation, AccountState::SignedIn{email, std::nullopt})) {
    // Still under the guard, so no token request can pick up the rejected session before the
    // earlier one is back.
    co_await take_back_session(std::move(previous));
    co_return false;
  }
  log_info(kLogTarget, "signed in");
  co_return true;
}

// Signs out locally first and tells the service afterwards, so a failed request is only logged and
// the user stays signed out here.
asio::awaitable<void> ServiceClient::run_sign_out(std::shared_ptr<ServiceClient> self) {
  std::optional<AuthSession> taken;
  {
    auto guard = co_await self->session_lock_.lock();
    // Taking the lock waits for a refresh under way, so the session taken holds the tokens that
    // refresh stored. Later token requests find no session and report signed out.
    taken = std::exchange(self->session_, std::nullopt);
  }
  co_await self->remove_saved_session();
  self->set_account_state(AccountState::SignedOut{});
  log_info(kLogTarget, "signed out");
  if (!taken) co_return;

  std::string access;
  if (taken->access && self->now() < taken->access->refresh_at) {
    access = taken->access->token;
  } else {
    // The access token is missing or due for refresh, and logout needs one. The new pair serves
    // this call alone and is not stored, as the session has already been given up.
    auto pair = co_await self->api_->refresh(taken->refresh_token);
    if (!pair) {
      log_warn(kLogTarget, "server sign-out failed: {}", pair.error());
      co_return;
    }
    access = std::move(pair->access_token);
  }
  auto done = co_await self->api_->logout(access);
  // SessionInvalid means the service no longer accepts the session, which is what the sign-out was
  // after, so it is not logged as a failure.
  if (!done && done.error().kind != ApiError::Kind::SessionInvalid)
    log_warn(kLogTarget, "server sign-out failed: {}", done.error());
}

}  // namespace hushmark::client
