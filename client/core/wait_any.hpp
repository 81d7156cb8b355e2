#pragma once
// A combined wait that is cheap to lose: the first of several asio operations to end wins,
// the others are cancelled and waited for. Every operation completes with an error code
// (void(error_code)), so a loser ends without an exception and no coroutine is spawned per
// source: a loop that waits on six sources after every audio chunk pays for six parked
// handlers, not six coroutines and five exceptions.
//
// The winner is a hint, not a result: whatever ended first (woken, cancelled or failed) only
// says that the caller should look at its sources again. Callers poll every source after the
// wait; nothing is taken by the wait itself unless the operation says so (a doorbell's ring).
//
// The operations are deferred ones (`x.async_wait(asio::deferred)`), started on the awaiting
// coroutine's executor, which must be a strand or a single thread: their handlers run there,
// one at a time.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

namespace hushmark::client {

namespace asio = boost::asio;

namespace detail {

template <std::size_t N, class Handler>
struct WaitAnyState {
  WaitAnyState(Handler h, asio::any_io_executor ex) : handler(std::move(h)), executor(ex) {}

  void cancel_pending(asio::cancellation_type type) {
    for (std::size_t i = 0; i < N; ++i)
      if (!ended[i]) signals[i].emit(type);
  }

  std::optional<Handler> handler;
  asio::any_io_executor executor;
  std::array<asio::cancellation_signal, N> signals;
  std::array<bool, N> ended{};
  std::size_t outstanding = N;
  std::optional<std::size_t> winner;
  asio::cancellation_slot outer;
};

template <std::size_t N, class Handler>
struct WaitAnyMember {
  using executor_type = asio::any_io_executor;
  using cancellation_slot_type = asio::cancellation_slot;

  std::shared_ptr<WaitAnyState<N, Handler>> state;
  std::size_t index;

  executor_type get_executor() const noexcept { return state->executor; }
  cancellation_slot_type get_cancellation_slot() const noexcept {
    return state->signals[index].slot();
  }

  void operator()(boost::system::error_code) {
    auto& s = *state;
    s.ended[index] = true;
    if (!s.winner) {
      s.winner = index;
      s.cancel_pending(asio::cancellation_type::all);
    }
    if (--s.outstanding != 0) return;
    if (s.outer.is_connected()) s.outer.clear();
    auto handler = std::move(*s.handler);
    s.handler.reset();
    const std::size_t won = *s.winner;
    auto keep = std::move(state);  // the state goes once the waiter has been resumed
    std::move(handler)(won);
  }
};

template <std::size_t... I, class... Ops>
asio::awaitable<std::size_t> wait_any_impl(std::index_sequence<I...>, Ops... ops) {
  constexpr std::size_t n = sizeof...(Ops);
  asio::any_io_executor executor = co_await asio::this_coro::executor;
  // The initiation captures nothing and the operation is named before it is awaited: g++ 12
  // destroys a capturing lambda handed to a coroutine inside co_await twice.
  auto waiting = asio::async_initiate<const asio::use_awaitable_t<>&, void(std::size_t)>(
      [](auto handler, asio::any_io_executor on, Ops... started) {
        using Handler = decltype(handler);
        auto outer = asio::get_associated_cancellation_slot(handler);
        auto state = std::make_shared<WaitAnyState<n, Handler>>(std::move(handler), on);
        // The waiter's own cancellation ends every operation still pending, on the executor
        // where their handlers run.
        if (outer.is_connected()) {
          state->outer = outer;
          outer.assign([weak = std::weak_ptr(state)](asio::cancellation_type type) {
            if (auto s = weak.lock())
              asio::dispatch(s->executor, [s, type] { s->cancel_pending(type); });
          });
        }
        (std::move(started)(WaitAnyMember<n, Handler>{state, I}), ...);
      },
      asio::use_awaitable, std::move(executor), std::move(ops)...);
  co_return co_await std::move(waiting);
}

}  // namespace detail

// The index of the operation that ended first.
template <class... Ops>
asio::awaitable<std::size_t> wait_any(Ops... ops) {
  static_assert(sizeof...(Ops) > 0, "a combined wait needs at least one operation");
  // Named first: g++ 12 can free a temporary handed to a coroutine inside co_await.
  auto waiting = detail::wait_any_impl(std::index_sequence_for<Ops...>{}, std::move(ops)...);
  co_return co_await std::move(waiting);
}

}  // namespace hushmark::client
