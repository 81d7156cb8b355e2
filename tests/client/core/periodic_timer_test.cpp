/*
 * Tests a periodic timer that keeps to a fixed grid, and a helper that limits how long a coroutine
 * may run. The grid arithmetic is checked without a clock through the static next_after, the rest
 * by awaiting ticks on a local io_context. Races against a WakeSignal show that an abandoned tick
 * is not used up.
 */
#include "client/core/periodic_timer.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "client/core/timeout.hpp"
#include "client/core/wake_signal.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The result is the first due time strictly after now, counted from t0 plus the first delay. With
// a 500 ms period, 1750 ms gives 2000 ms, exactly 500 ms gives 1000 ms, and a first delay of 30 s
// with now at 95 s gives 95.5 s.
TEST(PeriodicTimer, NextTickSkipsWhatWasMissed) {
  const Clock::time_point t0{};
  struct Case {
    Clock::duration first_delay;
    Clock::duration now;
    Clock::duration next;
  };
  for (const Case& c : {Case{0ms, 0ms, 500ms}, Case{0ms, 1ms, 500ms}, Case{0ms, 499ms, 500ms},
                        Case{0ms, 500ms, 1000ms}, Case{0ms, 1750ms, 2000ms}, Case{30s, 0ms, 30s},
                        Case{30s, 29s, 30s}, Case{30s, 30s, 30500ms}, Case{30s, 95s, 95500ms}}) {
    EXPECT_EQ(PeriodicTimer::next_after(t0, c.first_delay, 500ms, t0 + c.now), t0 + c.next)
        << c.now.count();
  }
}

TEST(PeriodicTimer, FirstTickAtOnceThenOneTickAfterALongPause) {
  asio::io_context io;
  // Everything is measured against the timer's own grid, so a busy machine cannot shift it.
  Clock::time_point grid, first, woke, late, due, third;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        PeriodicTimer timer(co_await asio::this_coro::executor, 100ms);
        // Must be read before the first tick(), which moves next_due() on; it is the origin for
        // the measurements below.
        grid = timer.next_due();
        co_await timer.tick();  // due at once
        first = Clock::now();
        std::this_thread::sleep_for(250ms);  // stands for a long send: two ticks are missed
        woke = Clock::now();
        co_await timer.tick();  // the one late tick, served at once
        late = Clock::now();
        due = timer.next_due();
        co_await timer.tick();
        third = Clock::now();
      },
      asio::detached);
  io.run();
  EXPECT_LT(first - grid, 50ms);
  EXPECT_LT(late - woke, 40ms);  // not held back to the next grid point
  // The next tick is the first grid point after the late one, not one of the missed ones.
  EXPECT_EQ((due - grid) % 100ms, Clock::duration::zero());
  EXPECT_GE(due - grid, 300ms);
  // late is read after tick() has returned, so the due time it chose may just have passed; the
  // millisecond allows for that.
  EXPECT_GT(due, late - 1ms);
  EXPECT_LE(due - late, 100ms);
  EXPECT_GE(third, due);
}

TEST(PeriodicTimer, TickThatLosesARaceStaysDue) {
  asio::io_context io;
  WakeSignal wake;
  // Notified before anything waits, so the first race is won by the signal long before the 30 ms
  // delay is over.
  wake.notify();
  std::vector<std::size_t> winners;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        using namespace asio::experimental::awaitable_operators;
        PeriodicTimer timer(co_await asio::this_coro::executor, 1h, 30ms);
        const auto due = timer.next_due();
        winners.push_back((co_await (timer.tick() || wake.wait())).index());
        EXPECT_EQ(timer.next_due(), due);
        // The first wait used up the notification, so now the tick wins, and only this moves the
        // due time by a period.
        winners.push_back((co_await (timer.tick() || wake.wait())).index());
        EXPECT_EQ(timer.next_due(), due + 1h);
      },
      asio::detached);
  io.run_for(10s);
  EXPECT_EQ(winners, (std::vector<std::size_t>{1, 0}));
}

TEST(WithTimeout, GivesTheResultOrAbandonsTheWork) {
  asio::io_context io;
  WakeSignal never;
  std::optional<int> quick;
  bool quick_done = false;
  // slow and waited start with values that differ from the expected ones, so the checks prove that
  // both calls really returned.
  std::optional<int> slow = 0;
  bool waited = true;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto answer = []() -> asio::awaitable<int> { co_return 42; };
        quick = co_await with_timeout(answer(), 1h);
        quick_done = true;
        // The closure is kept in a named variable because the coroutine reaches never through it
        // after suspending; a temporary closure could be gone by then.
        auto stuck = [&]() -> asio::awaitable<int> {
          co_await never.wait();
          co_return 1;
        };
        slow = co_await with_timeout(stuck(), 5ms);
        // For work without a result, with_timeout gives a bool: false means the time ran out.
        waited = co_await with_timeout(never.wait(), 5ms);
      },
      asio::detached);
  io.run();  // returns only once nothing is left parked
  EXPECT_TRUE(quick_done);
  EXPECT_EQ(quick, 42);
  EXPECT_EQ(slow, std::nullopt);
  EXPECT_FALSE(waited);
}

}  // namespace
}  // namespace hushmark::client
