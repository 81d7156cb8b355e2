/*
 * Checks that a WakeSignal keeps at most one wake-up for a later wait, can be notified from
 * another thread, and loses nothing to a cancelled wait. Each wait is raced against a sleep with
 * the awaitable || operator, whose variant index tells the outcome: 0 for the wake-up, 1 for the
 * sleep.
 */
#include "client/core/wake_signal.hpp"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "client/core/runtime.hpp"
#include "tests/support/async_run.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;

using hushmark::testing::sleep_for;

// Two notifications before any wait collapse into one. The first wait takes it at once (index 0),
// and the second finds nothing and loses to the 1 ms sleep (index 1).
TEST(WakeSignal, KeepsOneWakeUpGivenWhileNobodyWaits) {
  asio::io_context io;
  WakeSignal wake;
  wake.notify();
  wake.notify();
  std::vector<std::size_t> winners;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (int i = 0; i < 2; ++i)
          winners.push_back((co_await (wake.wait() || sleep_for(1ms))).index());
      },
      asio::detached);
  io.run();
  EXPECT_EQ(winners, (std::vector<std::size_t>{0, 1}));  // the second wake-up was not kept
}

// Copies of a WakeSignal share their state: the coroutine and the notifying thread each hold their
// own copy, and the test checks a third.
TEST(WakeSignal, NotifyFromAnotherThreadEndsAWait) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt.has_value());
  WakeSignal wake;
  std::promise<void> waiting;
  auto done = asio::co_spawn(
      asio::make_strand((*rt)->executor()),  // a race runs on a strand
      [&waiting, wake]() -> asio::awaitable<std::size_t> {
        // Signalled just before the wait starts, so the notification may arrive slightly early.
        // That is harmless, because a wake-up without a waiter is kept.
        waiting.set_value();
        co_return (co_await (wake.wait() || sleep_for(1h))).index();
      },
      asio::use_future);
  waiting.get_future().wait();
  std::thread([wake] { wake.notify(); }).join();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(done.get(), 0u);
  EXPECT_FALSE(wake.take_pending());
  EXPECT_TRUE((*rt)->shutdown(2s));
}

TEST(WakeSignal, CancelledWaitLeavesTheNextWakeUpForTheNextWait) {
  asio::io_context io;
  WakeSignal wake;
  std::vector<std::size_t> winners;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        // Nothing has been notified yet, so the 0 ms sleep wins and the wait is cancelled.
        winners.push_back((co_await (wake.wait() || sleep_for(0ms))).index());
        wake.notify();
        // If the cancelled wait were still registered, it could swallow the notification and this
        // race would last the full hour.
        winners.push_back((co_await (wake.wait() || sleep_for(1h))).index());
      },
      asio::detached);
  io.run();
  EXPECT_EQ(winners, (std::vector<std::size_t>{1, 0}));
}

}  // namespace
}  // namespace hushmark::client
