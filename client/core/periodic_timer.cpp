/*
 * Waits on a steady timer for the stored due time and, once a wait succeeds, moves that time along
 * a fixed grid, so late wake-ups do not add up to drift.
 */
#include "client/core/periodic_timer.hpp"

#include <algorithm>

#include <boost/asio/error.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace hushmark::client {

// next_after divides by the period, so zero or less becomes one clock unit. A negative first delay
// counts as zero.
PeriodicTimer::PeriodicTimer(asio::any_io_executor executor, Clock::duration period,
                             Clock::duration first_delay)
    : timer_(std::move(executor)),
      period_(period > Clock::duration::zero() ? period : Clock::duration(1)),
      first_(Clock::now() + std::max(first_delay, Clock::duration::zero())),
      next_(first_) {}

PeriodicTimer::Clock::time_point PeriodicTimer::next_after(Clock::time_point start,
                                                           Clock::duration first_delay,
                                                           Clock::duration period,
                                                           Clock::time_point now) {
  const Clock::time_point first = start + first_delay;
  if (now < first) return first;
  // With first at 10 s, a period of 5 s and now at 20 s, passed is 2 and the result 25 s, not 20
  // s.
  const auto passed = (now - first) / period;  // whole periods since the first tick
  return first + (passed + 1) * period;
}

asio::awaitable<void> PeriodicTimer::tick() {
  timer_.expires_at(next_);
  boost::system::error_code ec;
  co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  // A cancellation can arrive after the timer has already expired, leaving ec clear, so the
  // coroutine's own state is checked too.
  auto state = co_await asio::this_coro::cancellation_state;
  if (ec || state.cancelled() != asio::cancellation_type::none) {
    // Not consumed: the same tick is still due.
    throw boost::system::system_error(ec ? ec : asio::error::operation_aborted);
  }
  next_ = next_after(first_, Clock::duration::zero(), period_, Clock::now());
}

}  // namespace hushmark::client
