#pragma once
// A periodic timer that skips missed ticks: a tick served late fires once, and the next one
// is due at the next multiple of the period (counted from the start) after the current
// time, so a long pause is never followed by a burst of ticks.

#include <chrono>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

namespace hushmark::client {

namespace asio = boost::asio;

class PeriodicTimer {
 public:
  using Clock = std::chrono::steady_clock;

  // Ticks at start + first_delay, then every `period` after the start's grid. A first_delay
  // of zero makes the first tick due at once; a first_delay of `period` delays it one
  // period. The period must be positive.
  PeriodicTimer(asio::any_io_executor executor, Clock::duration period,
                Clock::duration first_delay = Clock::duration::zero());

  // Ends at the next due tick. A wait that loses a race (is cancelled) leaves that tick due
  // for the next wait.
  asio::awaitable<void> tick();

  Clock::time_point next_due() const { return next_; }

  // The first tick of a timer started at `start` that lies strictly after `now`, on the
  // grid start + first_delay + k * period.
  static Clock::time_point next_after(Clock::time_point start, Clock::duration first_delay,
                                      Clock::duration period, Clock::time_point now);

 private:
  asio::steady_timer timer_;
  Clock::duration period_;
  Clock::time_point first_;  // the grid's origin: the start plus the first delay
  Clock::time_point next_;
};

}  // namespace hushmark::client
