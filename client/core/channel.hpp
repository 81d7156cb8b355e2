#pragma once
// A single-producer, single-consumer channel with a fixed capacity (or none: SIZE_MAX).
//
// try_send never blocks and never waits: it is safe on OBS's audio thread. Under the lock it
// only moves the value into a slot allocated when the channel was made; waking a waiting
// receiver happens after the lock is released, and only when one is waiting. send() is the
// waiting form for a producer that must lose nothing: it waits for room instead of failing.
// Taking a value wakes a sender waiting for room the same way, only when one is waiting.
//
// receive() may lose an `a || b` race and be cancelled without taking a value, and try_send
// keeps working afterwards. Values taken by a receive that completes at the same moment as
// the other side of a race belong to that receive; code that must not lose one in that case
// races wait_ready() instead and calls try_receive() afterwards.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/awaitable.hpp>

#include "client/core/detail/wait_set.hpp"
#include "client/core/ready_event.hpp"

namespace hushmark::client {

namespace asio = boost::asio;

enum class SendError { Full, Closed };

inline std::string_view to_string(SendError error) {
  return error == SendError::Full ? "channel full" : "channel closed";
}

namespace detail {

template <class T>
class ChannelState {
 public:
  explicit ChannelState(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {
    if (!unbounded()) ring_.resize(capacity_);
  }

  bool unbounded() const { return capacity_ == SIZE_MAX; }

  // Moves from `value` only when it succeeds.
  std::expected<void, SendError> try_send(T&& value) {
    {
      std::lock_guard lock(mutex_);
      if (receiver_gone_) return std::unexpected(SendError::Closed);
      if (unbounded()) {
        queue_.push_back(std::move(value));
      } else {
        if (size_ == capacity_) return std::unexpected(SendError::Full);
        ring_[(head_ + size_) % capacity_].emplace(std::move(value));
      }
      ++size_;
    }
    waiters_->notify_one();
    return {};
  }

  std::optional<T> try_receive() {
    std::optional<T> out = [this] {
      std::lock_guard lock(mutex_);
      return take_locked();
    }();
    if (out) room_->notify_one();
    return out;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return size_;
  }

  bool ready() const {
    std::lock_guard lock(mutex_);
    return size_ > 0 || sender_gone_;
  }

  bool drained_and_closed() const {
    std::lock_guard lock(mutex_);
    return size_ == 0 && sender_gone_;
  }

  bool receiver_gone() const {
    std::lock_guard lock(mutex_);
    return receiver_gone_;
  }

  bool room_or_closed() const {
    std::lock_guard lock(mutex_);
    return receiver_gone_ || unbounded() || size_ < capacity_;
  }

  void close_sender() {
    {
      std::lock_guard lock(mutex_);
      sender_gone_ = true;
    }
    waiters_->notify_all();
  }

  void close_receiver() {
    {
      std::lock_guard lock(mutex_);
      receiver_gone_ = true;
    }
    room_->notify_all();
  }

  const std::shared_ptr<WaitSet>& waiters() const { return waiters_; }
  const std::shared_ptr<WaitSet>& room() const { return room_; }

 private:
  std::optional<T> take_locked() {
    if (size_ == 0) return std::nullopt;
    std::optional<T> out;
    if (unbounded()) {
      out.emplace(std::move(queue_.front()));
      queue_.pop_front();
    } else {
      out.emplace(std::move(*ring_[head_]));
      ring_[head_].reset();
      head_ = (head_ + 1) % capacity_;
    }
    --size_;
    return out;
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::vector<std::optional<T>> ring_;
  std::deque<T> queue_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  bool sender_gone_ = false;
  bool receiver_gone_ = false;
  std::shared_ptr<WaitSet> waiters_ = std::make_shared<WaitSet>();
  std::shared_ptr<WaitSet> room_ = std::make_shared<WaitSet>();  // senders waiting for room
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() { close(); }

  // Full when the channel holds its capacity, Closed when the receiver is gone; the value is
  // dropped in both cases.
  std::expected<void, SendError> try_send(T value) {
    if (!state_) return std::unexpected(SendError::Closed);
    return state_->try_send(std::move(value));
  }

  // Waits while the channel is full, then sends; Closed when the receiver goes first, and the
  // value is dropped then. A send that is cancelled while it waits sends nothing. The sender
  // must outlive the wait.
  asio::awaitable<std::expected<void, SendError>> send(T value) {
    auto state = state_;
    if (!state) co_return std::unexpected(SendError::Closed);
    const detail::ChannelState<T>* raw = state.get();
    auto room = [raw] { return raw->room_or_closed(); };
    for (;;) {
      auto sent = state->try_send(std::move(value));
      if (sent || sent.error() == SendError::Closed) co_return sent;
      co_await detail::WaitSet::wait(state->room(), room);
    }
  }

  bool is_closed() const { return !state_ || state_->receiver_gone(); }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  void close() {
    if (state_) state_->close_sender();
    state_.reset();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Never waits.
  std::optional<T> try_receive() {
    if (!state_) return std::nullopt;
    return state_->try_receive();
  }

  std::size_t size() const { return state_ ? state_->size() : 0; }

  // Whether a value can be taken or the sender is gone, without taking anything: the poll that
  // goes with wait_ready().
  bool ready() const { return !state_ || state_->ready(); }
  // Whether the sender is gone and every value has been taken.
  bool finished() const { return !state_ || state_->drained_and_closed(); }

  // The next value, or nullopt once the sender is gone and every value has been taken.
  // The receiver must outlive the wait.
  asio::awaitable<std::optional<T>> receive() {
    auto state = state_;
    if (!state) co_return std::nullopt;
    const detail::ChannelState<T>* raw = state.get();
    auto ready = [raw] { return raw->ready(); };
    for (;;) {
      if (auto value = state->try_receive()) co_return value;
      if (state->drained_and_closed()) co_return std::nullopt;
      // A receive that loses a race throws here and leaves the value for the next one.
      co_await detail::WaitSet::wait(state->waiters(), ready);
    }
  }

  // wait_ready() as an event for wait_any.
  ReadyEvent ready_event() const {
    if (!state_) return ReadyEvent::always();
    const detail::ChannelState<T>* raw = state_.get();
    return ReadyEvent{state_->waiters(), state_, [raw] { return raw->ready(); }};
  }

  // Ends when a value can be taken or the sender is gone; takes nothing.
  asio::awaitable<void> wait_ready() {
    auto state = state_;
    if (!state) co_return;
    const detail::ChannelState<T>* raw = state.get();
    auto ready = [raw] { return raw->ready(); };
    // A wake-up can be one given for a value already taken: only the state says.
    do {
      co_await detail::WaitSet::wait(state->waiters(), ready);
    } while (!ready());
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  void close() {
    if (state_) state_->close_receiver();
    state_.reset();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// A channel holding at most `capacity` values (SIZE_MAX: no limit; 0 counts as 1).
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace hushmark::client

template <>
struct fmt::formatter<hushmark::client::SendError> : fmt::formatter<std::string_view> {
  auto format(hushmark::client::SendError error, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(hushmark::client::to_string(error), ctx);
  }
};
