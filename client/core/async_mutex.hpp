#pragma once
// A mutual-exclusion lock for coroutines that may be held across waits. Waiting for it parks
// the coroutine (no thread is blocked); a wait that is cancelled takes nothing with it.

#include <atomic>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "client/core/detail/wait_set.hpp"

namespace hushmark::client {

namespace asio = boost::asio;

class AsyncMutex {
  struct State {
    std::atomic<bool> locked{false};
    std::shared_ptr<detail::WaitSet> waiters = std::make_shared<detail::WaitSet>();
  };

 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Guard(Guard&& other) noexcept = default;
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        unlock();
        state_ = std::move(other.state_);
      }
      return *this;
    }
    ~Guard() { unlock(); }
    void unlock() {
      if (auto state = std::move(state_)) {
        state->locked.store(false);
        // Every waiter re-checks, so a waiter whose wait is cancelled cannot swallow the turn.
        state->waiters->notify_all();
      }
    }
    bool owns_lock() const { return state_ != nullptr; }

   private:
    std::shared_ptr<State> state_;
  };

  asio::awaitable<Guard> lock() {
    auto state = state_;
    for (;;) {
      bool expected = false;
      if (state->locked.compare_exchange_strong(expected, true)) co_return Guard(state);
      const State* raw = state.get();
      auto free = [raw] { return !raw->locked.load(); };
      co_await detail::WaitSet::wait(state->waiters, free);
    }
  }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace hushmark::client
