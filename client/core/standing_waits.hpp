#pragma once
// Waits that stay parked across a loop's passes: each source's wait is started once and
// started again only after it has ended, so a loop that wakes for one source (its audio
// doorbell, fifty times a second) leaves the others parked instead of cancelling and
// re-parking every one of them on each pass.
//
// wait() ends once any source's wait has ended since the previous wait() ended (at once when
// one did meanwhile). An ending is a hint, never a result: the loop polls every source after
// each wait, so a wait that ends for a change already served costs one pass and nothing else.
//
// Lives on one strand: wait(), the setters and the destructor are called there, and every
// source's handler runs there. The destructor cancels the parked waits; they end afterwards on
// their own, holding only the shared state.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/system/error_code.hpp>

#include "client/core/doorbell.hpp"

namespace hushmark::client {

namespace asio = boost::asio;

class StandingWaits {
 public:
  struct State;

  // The handler a source's wait completes: it runs on the strand and carries the
  // cancellation slot the destructor cancels through.
  class Done {
   public:
    using executor_type = asio::any_io_executor;
    using cancellation_slot_type = asio::cancellation_slot;
    executor_type get_executor() const noexcept;
    cancellation_slot_type get_cancellation_slot() const noexcept;
    void operator()(boost::system::error_code ec);

   private:
    friend class StandingWaits;
    Done(std::shared_ptr<State> state, std::size_t index, std::uint64_t generation)
        : state_(std::move(state)), index_(index), generation_(generation) {}
    std::shared_ptr<State> state_;
    std::size_t index_;
    std::uint64_t generation_;
  };

  // Starts a source's wait with the handler it must complete, e.g.
  // `[](StandingWaits::Done done) { async_wait(token.cancelled_event(), std::move(done)); }`.
  // What it waits on must outlive this object.
  using Start = std::function<void(Done)>;

  // With one timer source, due at `deadline` (never when it is the far future).
  explicit StandingWaits(asio::any_io_executor strand);
  ~StandingWaits();
  StandingWaits(const StandingWaits&) = delete;
  StandingWaits& operator=(const StandingWaits&) = delete;

  void add(Start start);
  // The audio doorbell, watched for this object's life.
  void add_bell(Doorbell::Watch watch);
  // When the timer source ends; a new deadline restarts that source alone.
  void set_deadline(std::chrono::steady_clock::time_point deadline);

  asio::awaitable<void> wait();

 private:
  std::shared_ptr<State> state_;
};

}  // namespace hushmark::client
