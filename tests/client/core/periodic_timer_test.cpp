#include "client/core/periodic_timer.hpp"

#include <chrono>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "client/core/timeout.hpp"
#include "client/core/wake_signal.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(PeriodicTimer, NextTickSkipsWhatWasMissed) {
  const Clock::time_point t0{};
  struct Case {
    Clock::duration first_delay;
    Clock::duration now;
    Clock::duration next;
  };
  for (const Case& c : {Case{0ms, 0ms, 500ms}, Case{0ms, 1ms, 500ms}, Case{0ms, 499ms, 500ms},
                        Case{0ms, 500ms, 1000ms}, Case{0ms, 1750ms, 2000ms},
                        Case{30s, 0ms, 30s}, Case{30s, 29s, 30s}, Case{30s, 30s, 30500ms},
                        Case{30s, 95s, 95500ms}}) {
    EXPECT_EQ(PeriodicTimer::next_after(t0, c.first_delay, 500ms, t0 + c.now), t0 + c.next)
        << c.now.count();
  }
}

TEST(PeriodicTimer, FirstTickAtOnceThenOneTickAfterALongPause) {
  asio::io_context io;
  std::vector<Clock::duration> ticks;
  Clock::duration due{};
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    const auto start = Clock::now();
    PeriodicTimer timer(co_await asio::this_coro::executor, 100ms);
    co_await timer.tick();  // due at once
    ticks.push_back(Clock::now() - start);
    std::this_thread::sleep_for(250ms);  // stands for a long send: two ticks are missed
    co_await timer.tick();               // the one late tick, served at once
    ticks.push_back(Clock::now() - start);
    due = timer.next_due() - start;
    co_await timer.tick();
    ticks.push_back(Clock::now() - start);
  }, asio::detached);
  io.run();
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_LT(ticks[0], 50ms);
  EXPECT_GE(ticks[1], 250ms);
  EXPECT_LT(ticks[1], 295ms);  // not held back to the next grid point
  EXPECT_GE(due, 300ms);       // the next grid point after the pause, not the missed ones
  EXPECT_LT(due, 301ms);
  EXPECT_GE(ticks[2], 300ms);
}

TEST(PeriodicTimer, TickThatLosesARaceStaysDue) {
  asio::io_context io;
  WakeSignal wake;
  wake.notify();
  std::vector<std::size_t> winners;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    using namespace asio::experimental::awaitable_operators;
    PeriodicTimer timer(co_await asio::this_coro::executor, 1h, 30ms);
    const auto due = timer.next_due();
    winners.push_back((co_await (timer.tick() || wake.wait())).index());
    EXPECT_EQ(timer.next_due(), due);
    winners.push_back((co_await (timer.tick() || wake.wait())).index());
    EXPECT_EQ(timer.next_due(), due + 1h);
  }, asio::detached);
  io.run_for(10s);
  EXPECT_EQ(winners, (std::vector<std::size_t>{1, 0}));
}

TEST(WithTimeout, GivesTheResultOrAbandonsTheWork) {
  asio::io_context io;
  WakeSignal never;
  std::optional<int> quick;
  bool quick_done = false;
  std::optional<int> slow = 0;
  bool waited = true;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    auto answer = []() -> asio::awaitable<int> { co_return 42; };
    quick = co_await with_timeout(answer(), 1h);
    quick_done = true;
    auto stuck = [&]() -> asio::awaitable<int> {
      co_await never.wait();
      co_return 1;
    };
    slow = co_await with_timeout(stuck(), 5ms);
    waited = co_await with_timeout(never.wait(), 5ms);
  }, asio::detached);
  io.run();  // returns only once nothing is left parked
  EXPECT_TRUE(quick_done);
  EXPECT_EQ(quick, 42);
  EXPECT_EQ(slow, std::nullopt);
  EXPECT_FALSE(waited);
}

}  // namespace
}  // namespace hushmark::client
