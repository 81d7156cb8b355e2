/*
 * Races small coroutines against each other and checks which index wins, what value it carries and
 * that the losers are gone. Each test spawns one driver coroutine on its own io_context and calls
 * run() on the test thread, so everything happens on one thread and results can be read once run()
 * returns. Sources are either ready at once, timed, or parked on a WakeSignal.
 */
#include "client/core/race.hpp"

#include <chrono>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "client/core/channel.hpp"
#include "client/core/wake_signal.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;

asio::awaitable<int> ready_value(int v) {
  co_return v;
}

asio::awaitable<int> value_after(int v, std::chrono::milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
  co_return v;
}

asio::awaitable<int> value_on_wake(int v, WakeSignal wake) {
  co_await wake.wait();
  co_return v;
}

asio::awaitable<void> wait_for(WakeSignal wake) {
  co_await wake.wait();
}

// Every source is ready, so only the start index decides the winner.
TEST(Race, WithSeveralReadyTheCheckStartsAtTheChosenSource) {
  asio::io_context io;
  std::vector<std::pair<std::size_t, int>> results;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        // With three sources, a start of 4 wraps round: 4 mod 3 is 1, hence the second {1, 10} in
        // the expected list.
        for (std::size_t first : {0u, 1u, 2u, 4u}) {
          std::vector<asio::awaitable<int>> sources;
          for (int i = 0; i < 3; ++i) sources.push_back(ready_value(i * 10));
          results.push_back(co_await race_from(std::move(sources), first));
        }
      },
      asio::detached);
  io.run();
  EXPECT_EQ(results, (std::vector<std::pair<std::size_t, int>>{{0, 0}, {1, 10}, {2, 20}, {1, 10}}));
}

// Only the 5 ms timer can end, since neither signal is ever notified. A loser left waiting would
// not give the race a second result, so the pair must be index 1 with value 2.
TEST(Race, TheFirstToEndWinsAndTheOthersAreCancelled) {
  asio::io_context io;
  WakeSignal never_a, never_b;
  std::optional<std::pair<std::size_t, int>> result;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        std::vector<asio::awaitable<int>> sources;
        sources.push_back(value_on_wake(1, never_a));
        sources.push_back(value_after(2, 5ms));
        sources.push_back(value_on_wake(3, never_b));
        result = co_await race(std::move(sources));
      },
      asio::detached);
  io.run();  // returns only when no cancelled source is left waiting
  EXPECT_EQ(result, (std::pair<std::size_t, int>{1, 2}));
}

// With a uniform start, one given source misses all 200 rounds with probability 0.75^200, about
// 1e-25, so a failure here points to a biased start and not to bad luck.
TEST(Race, RandomStartLetsEverySourceWin) {
  asio::io_context io;
  std::set<std::size_t> winners;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (int round = 0; round < 200; ++round) {
          std::vector<asio::awaitable<int>> sources;
          for (int i = 0; i < 4; ++i) sources.push_back(ready_value(i));
          winners.insert((co_await race(std::move(sources))).first);
        }
      },
      asio::detached);
  io.run();
  EXPECT_EQ(winners, (std::set<std::size_t>{0, 1, 2, 3}));
}

TEST(Race, SourcesWithoutAResult) {
  asio::io_context io;
  WakeSignal a, b;
  // Notified before the race begins, so the wake-up must be kept until wait_for(b) asks for it.
  b.notify();
  // 9 is no valid index, so a race that never finishes cannot pass as a win.
  std::size_t winner = 9;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        std::vector<asio::awaitable<void>> sources;
        sources.push_back(wait_for(a));
        sources.push_back(wait_for(b));
        winner = co_await race_from(std::move(sources), 0);
      },
      asio::detached);
  io.run();  // the cancelled wait on `a` is not left parked
  EXPECT_EQ(winner, 1u);
  EXPECT_FALSE(b.take_pending());  // the winner took its wake-up
}

}  // namespace
}  // namespace hushmark::client
