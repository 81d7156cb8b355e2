#include "client/core/cancellation.hpp"

#include <atomic>

#include "client/core/detail/wait_set.hpp"

namespace hushmark::client {

struct CancellationToken::State {
  std::atomic<bool> cancelled{false};
  std::shared_ptr<detail::WaitSet> waiters = std::make_shared<detail::WaitSet>();
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
  if (state_->cancelled.exchange(true, std::memory_order_seq_cst)) return;
  state_->waiters->notify_all();
}

bool CancellationToken::is_cancelled() const {
  return state_->cancelled.load(std::memory_order_acquire);
}

asio::awaitable<void> CancellationToken::wait() const {
  // The state is held by the frame, so the wait stays valid even if every copy of the token
  // is dropped meanwhile.
  std::shared_ptr<State> state = state_;
  const State* raw = state.get();
  auto ready = [raw] { return raw->cancelled.load(std::memory_order_seq_cst); };
  co_await detail::WaitSet::wait(state->waiters, ready);
}

ReadyEvent CancellationToken::cancelled_event() const {
  const State* raw = state_.get();
  return ReadyEvent{state_->waiters, state_,
                    [raw] { return raw->cancelled.load(std::memory_order_seq_cst); }};
}

}  // namespace hushmark::client
