#pragma once
// A wake-up signal: notify() ends one wait; a wake-up given while nobody waits is kept (one
// at most) and ends the next wait at once. Copies share one signal.

#include <atomic>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "client/core/detail/wait_set.hpp"

namespace hushmark::client {

namespace asio = boost::asio;

class WakeSignal {
 public:
  WakeSignal() : state_(std::make_shared<State>()) {}

  // Any thread.
  void notify() const {
    state_->pending.store(true, std::memory_order_seq_cst);
    state_->waiters->notify_one();
  }

  // Ends when a wake-up is given (or one was kept). A wait cancelled while racing leaves a
  // wake-up it was about to take in place for the next wait.
  asio::awaitable<void> wait() const {
    auto state = state_;
    const State* raw = state.get();
    auto ready = [raw] { return raw->pending.load(std::memory_order_seq_cst); };
    for (;;) {
      co_await detail::WaitSet::wait(state->waiters, ready);
      if (state->pending.exchange(false, std::memory_order_seq_cst)) co_return;
      // Another waiter took it first.
    }
  }

  // Drops a kept wake-up; true when there was one.
  bool take_pending() const { return state_->pending.exchange(false); }

 private:
  struct State {
    std::atomic<bool> pending{false};
    std::shared_ptr<detail::WaitSet> waiters = std::make_shared<detail::WaitSet>();
  };
  std::shared_ptr<State> state_;
};

}  // namespace hushmark::client
