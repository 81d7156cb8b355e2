#pragma once
// A doorbell that a real-time thread rings without allocating, locking or waking anything
// through the run time's queues: ringing is one write to a kernel object (an eventfd on Linux,
// an event on Windows) that the run time's reactor watches. One waiter at a time; rings that
// come while nobody waits are kept as one.
//
// The audio thread rings after it has put a chunk into the session's channel, and the session
// waits here instead of parking on the channel, whose wake-up would make the audio thread post
// (and allocate) a completion on the run time.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/system/error_code.hpp>

#ifdef _WIN32
#include <boost/asio/windows/object_handle.hpp>
#else
#include <boost/asio/posix/stream_descriptor.hpp>
#endif

namespace hushmark::client {

namespace asio = boost::asio;

class Doorbell {
 public:
  static std::expected<std::shared_ptr<Doorbell>, std::string> create();
  ~Doorbell();
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

  // Any thread, real-time safe.
  void ring() noexcept;

  // Ends once a ring came since the last wait ended (at once when one is kept), and takes it.
  // May be cancelled (the losing side of a race); a ring it did not take stays kept.
  asio::awaitable<void> wait();

  // Takes a kept ring without waiting; true when there was one.
  bool take() noexcept;

  // A watch kept by one waiter for many waits, so that the run time's reactor registers the
  // bell once rather than once per wait: a loop that waits after every chunk pays only for
  // parking its read. Holds a descriptor of its own, so the bell may outlive it and it may
  // outlive the bell.
  class Watch;
  std::expected<Watch, std::string> watch(asio::any_io_executor executor) const;

 private:
  struct Impl;
  explicit Doorbell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class Doorbell::Watch {
 public:
  Watch(Watch&&) noexcept = default;
  Watch& operator=(Watch&&) noexcept = default;

  // An asio operation, void(error_code): ends once a ring came since the last wait ended (at
  // once when one is kept) and takes it. Cancelled (per operation), it ends with
  // operation_aborted and a ring it did not take stays kept.
  template <class Token>
  auto async_wait(Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code)>(
        [this](auto handler) { start(std::move(handler)); }, token);
  }

 private:
  friend class Doorbell;

#ifdef _WIN32
  explicit Watch(asio::windows::object_handle handle) : handle_(std::move(handle)) {}

  template <class Handler>
  void start(Handler handler) {
    // The handle's waits ignore per-operation cancellation: the slot is turned into the
    // handle's own cancel, and let go once the wait has ended.
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
      slot.assign([this](asio::cancellation_type type) {
        if (type != asio::cancellation_type::none) handle_.cancel();
      });
    }
    auto executor = asio::get_associated_executor(handler, handle_.get_executor());
    handle_.async_wait(asio::bind_executor(
        executor, [slot, h = std::move(handler)](boost::system::error_code ec) mutable {
          if (slot.is_connected()) slot.clear();
          std::move(h)(ec);
        }));
  }

  asio::windows::object_handle handle_;
#else
  explicit Watch(asio::posix::stream_descriptor descriptor)
      : descriptor_(std::move(descriptor)), count_(std::make_unique<std::uint64_t>(0)) {}

  // The read's own handler, without the byte count; the waiter's executor and cancellation
  // slot are the read's.
  template <class Handler>
  struct DropCount {
    using executor_type = asio::associated_executor_t<Handler, asio::any_io_executor>;
    using cancellation_slot_type = asio::associated_cancellation_slot_t<Handler>;
    Handler handler;
    asio::any_io_executor fallback;
    executor_type get_executor() const noexcept {
      return asio::get_associated_executor(handler, fallback);
    }
    cancellation_slot_type get_cancellation_slot() const noexcept {
      return asio::get_associated_cancellation_slot(handler);
    }
    void operator()(boost::system::error_code ec, std::size_t) { std::move(handler)(ec); }
  };

  template <class Handler>
  void start(Handler handler) {
    // A read, not a readiness wait: the reactor tries a read before it parks one, under the
    // same lock as its event handling, so a ring between our check and the parking is never
    // missed.
    descriptor_.async_read_some(asio::buffer(count_.get(), sizeof *count_),
                                DropCount<Handler>{std::move(handler), descriptor_.get_executor()});
  }

  asio::posix::stream_descriptor descriptor_;
  std::unique_ptr<std::uint64_t> count_;  // where a read puts the counter; stays put on a move
#endif
};

}  // namespace hushmark::client
