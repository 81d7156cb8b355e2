#pragma once
// A latest-value cell: one sending end stores a value, any number of receiving ends read the
// newest one and wait for changes. Storing always replaces the value; only a notifying store
// raises the version, and only a version change wakes receivers. Each receiver remembers the
// version it has seen.

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "client/core/detail/wait_set.hpp"
#include "client/core/ready_event.hpp"

namespace hushmark::client {

namespace asio = boost::asio;

namespace detail {
template <class T>
struct LatestState {
  explicit LatestState(T initial) : value(std::move(initial)) {}
  mutable std::shared_mutex mutex;
  T value;
  std::uint64_t version = 0;
  bool closed = false;
  std::shared_ptr<WaitSet> waiters = std::make_shared<WaitSet>();
};
}  // namespace detail

template <class T>
class LatestValueReceiver;

template <class T>
class LatestValueSender {
 public:
  explicit LatestValueSender(T initial)
      : state_(std::make_shared<detail::LatestState<T>>(std::move(initial))) {}
  ~LatestValueSender() { close(); }

  LatestValueSender(LatestValueSender&&) noexcept = default;
  LatestValueSender& operator=(LatestValueSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  LatestValueSender(const LatestValueSender&) = delete;
  LatestValueSender& operator=(const LatestValueSender&) = delete;

  // Stores `value`; notifies (raises the version, wakes receivers) only when it differs from
  // the stored one by operator==. True when it notified.
  bool send(T value) {
    bool changed;
    {
      std::unique_lock lock(state_->mutex);
      changed = !(state_->value == value);
      state_->value = std::move(value);
      if (changed) ++state_->version;
    }
    if (changed) state_->waiters->notify_all();
    return changed;
  }

  // Stores `value` without notifying: the version stays, nobody wakes.
  void store(T value) {
    std::unique_lock lock(state_->mutex);
    state_->value = std::move(value);
  }

  // Runs `modify(T&)` under the write lock; it returns whether it changed the value, and
  // only then the receivers are notified. Gives that answer.
  template <class Modify>
  bool send_if_modified(Modify modify) {
    bool changed;
    {
      std::unique_lock lock(state_->mutex);
      changed = static_cast<bool>(modify(state_->value));
      if (changed) ++state_->version;
    }
    if (changed) state_->waiters->notify_all();
    return changed;
  }

  // Runs `modify(T&)` under the write lock and always notifies.
  template <class Modify>
  void send_modify(Modify modify) {
    {
      std::unique_lock lock(state_->mutex);
      modify(state_->value);
      ++state_->version;
    }
    state_->waiters->notify_all();
  }

  // A copy of the stored value, under the read lock.
  T snapshot() const {
    std::shared_lock lock(state_->mutex);
    return state_->value;
  }

  std::uint64_t version() const {
    std::shared_lock lock(state_->mutex);
    return state_->version;
  }

  // A receiver that has seen the current value.
  LatestValueReceiver<T> subscribe() const { return LatestValueReceiver<T>(state_); }

 private:
  void close() {
    if (!state_) return;
    {
      std::unique_lock lock(state_->mutex);
      state_->closed = true;
    }
    state_->waiters->notify_all();
  }

  std::shared_ptr<detail::LatestState<T>> state_;
};

template <class T>
class LatestValueReceiver {
 public:
  // Copies are independent receivers that start having seen what the original had seen.
  LatestValueReceiver(const LatestValueReceiver&) = default;
  LatestValueReceiver& operator=(const LatestValueReceiver&) = default;
  LatestValueReceiver(LatestValueReceiver&&) noexcept = default;
  LatestValueReceiver& operator=(LatestValueReceiver&&) noexcept = default;

  // A copy of the current value; does not mark it seen.
  T snapshot() const {
    std::shared_lock lock(state_->mutex);
    return state_->value;
  }

  // A copy of the current value, which is marked seen in the same step.
  T snapshot_and_mark_seen() {
    std::shared_lock lock(state_->mutex);
    seen_ = state_->version;
    return state_->value;
  }

  void mark_seen() {
    std::shared_lock lock(state_->mutex);
    seen_ = state_->version;
  }

  bool has_changed() const {
    std::shared_lock lock(state_->mutex);
    return state_->version != seen_;
  }

  bool is_closed() const {
    std::shared_lock lock(state_->mutex);
    return state_->closed;
  }

  // Ends when the version differs from the one seen or the sending end is gone; marks
  // nothing, so that a loop woken by another source first can still see the change.
  asio::awaitable<void> wait_for_change() const {
    auto state = state_;
    const std::uint64_t seen = seen_;
    const detail::LatestState<T>* raw = state.get();
    auto ready = [raw, seen] {
      std::shared_lock lock(raw->mutex);
      return raw->version != seen || raw->closed;
    };
    // A wake-up can be one given for a change already seen: only the state says.
    do {
      co_await detail::WaitSet::wait(state->waiters, ready);
    } while (!ready());
  }

  // wait_for_change() as an event for wait_any.
  ReadyEvent change_event() const {
    const detail::LatestState<T>* raw = state_.get();
    const std::uint64_t seen = seen_;
    return ReadyEvent{state_->waiters, state_, [raw, seen] {
                        std::shared_lock lock(raw->mutex);
                        return raw->version != seen || raw->closed;
                      }};
  }

  // Waits until the version differs from the one seen (true, and the new version is marked
  // seen) or the sending end is gone (false). An unseen change is reported even after the
  // sender has gone. A wait cancelled while racing marks nothing.
  asio::awaitable<bool> changed() {
    auto state = state_;
    const std::uint64_t seen = seen_;
    const detail::LatestState<T>* raw = state.get();
    auto ready = [raw, seen] {
      std::shared_lock lock(raw->mutex);
      return raw->version != seen || raw->closed;
    };
    for (;;) {
      co_await detail::WaitSet::wait(state->waiters, ready);
      std::shared_lock lock(state->mutex);
      if (state->version != seen_) {
        seen_ = state->version;
        co_return true;
      }
      if (state->closed) co_return false;
      // Woken for a change this receiver had already seen (its sender looked for waiters
      // before this wait began): not the end of the sender.
    }
  }

 private:
  friend class LatestValueSender<T>;
  explicit LatestValueReceiver(std::shared_ptr<detail::LatestState<T>> state)
      : state_(std::move(state)) {
    std::shared_lock lock(state_->mutex);
    seen_ = state_->version;
  }

  std::shared_ptr<detail::LatestState<T>> state_;
  std::uint64_t seen_ = 0;
};

template <class T>
struct LatestValue {
  using Sender = LatestValueSender<T>;
  using Receiver = LatestValueReceiver<T>;

  // The receiver starts having seen `initial`.
  static std::pair<Sender, Receiver> create(T initial) {
    Sender sender(std::move(initial));
    Receiver receiver = sender.subscribe();
    return {std::move(sender), std::move(receiver)};
  }
};

}  // namespace hushmark::client
