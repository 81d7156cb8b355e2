#pragma once
// An operation started once on its own, whose completion can be raced again and again: a
// wait that loses a race leaves the operation running and its result in place. Waiting for a
// token or a quota answer while audio keeps arriving needs exactly this; racing the operation
// itself would start a new request on every chunk.
//
// Dropping it (or abandon()) cancels the operation: its awaits end with operation_aborted, so
// what it holds (a socket half way through a connect) is released rather than carried on.

#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include "client/core/channel.hpp"

namespace hushmark::client {

namespace asio = boost::asio;

template <class T>
class StartedOperation {
 public:
  // Starts `operation` on `strand`, which must be the strand the owner runs on: the
  // cancellation is emitted from there.
  static StartedOperation start(asio::strand<asio::any_io_executor> strand,
                                asio::awaitable<T> operation) {
    StartedOperation started(strand);
    auto [tx, rx] = make_channel<T>(1);
    started.result_.emplace(std::move(rx));
    asio::co_spawn(
        strand,
        [](Sender<T> out, asio::awaitable<T> work) -> asio::awaitable<void> {
          (void)out.try_send(co_await std::move(work));
        }(std::move(tx), std::move(operation)),
        // The signal lives until the operation has ended: the spawned coroutine's cancellation
        // handler is stored inside it.
        asio::bind_cancellation_slot(started.cancel_->slot(),
                                     [keep = started.cancel_](std::exception_ptr) {}));
    return started;
  }

  StartedOperation(StartedOperation&&) noexcept = default;
  StartedOperation& operator=(StartedOperation&& other) noexcept {
    if (this != &other) {
      abandon();
      strand_ = std::move(other.strand_);
      cancel_ = std::move(other.cancel_);
      result_ = std::move(other.result_);
      taken_ = other.taken_;
    }
    return *this;
  }
  ~StartedOperation() { abandon(); }

  // Ends when the result is there, or the operation ended without one (it was cancelled or
  // threw). Takes nothing; may be cancelled.
  asio::awaitable<void> wait_ready() { co_await result_->wait_ready(); }

  // Whether wait_ready() would end at once: the result is there, or the operation ended
  // without one (then try_take() stays empty).
  bool ready() const { return result_->ready(); }

  // wait_ready() as an event for wait_any.
  ReadyEvent ready_event() const { return result_->ready_event(); }

  // The result once it is there; nothing before.
  std::optional<T> try_take() {
    auto value = result_->try_receive();
    if (value) taken_ = true;
    return value;
  }

  // Cancels the operation unless its result was taken.
  void abandon() {
    if (!cancel_ || taken_) return;
    // The signal is emitted on the strand, where the operation's cancellation slot lives; the
    // signal object goes with the posted function, so it outlives this handle.
    asio::dispatch(strand_, [signal = cancel_] { signal->emit(asio::cancellation_type::all); });
    cancel_.reset();
  }

 private:
  explicit StartedOperation(asio::strand<asio::any_io_executor> strand)
      : strand_(std::move(strand)), cancel_(std::make_shared<asio::cancellation_signal>()) {}

  asio::strand<asio::any_io_executor> strand_;
  std::shared_ptr<asio::cancellation_signal> cancel_;
  std::optional<Receiver<T>> result_;
  bool taken_ = false;
};

}  // namespace hushmark::client
