/*
 * Checks a cell that holds one current value and a version, with a sender that writes it and
 * receivers that each remember the version they last saw. A receiver has a change when the cell's
 * version differs from its own, so values are not queued and a reader gets only the newest. The
 * tests cover which writes raise the version, which reads and waits mark it seen, and what a
 * receiver finds once the sender is destroyed. The asynchronous ones race the waits against
 * timers, to show that a wait that loses leaves the change unseen.
 */
#include "client/core/latest_value.hpp"

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "client/core/runtime.hpp"
#include "tests/support/async_run.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;

using hushmark::testing::sleep_for;

TEST(LatestValue, OnlyADifferentValueRaisesTheVersion) {
  auto [tx, rx] = LatestValue<std::string>::create("a");
  EXPECT_FALSE(tx.send("a"));
  EXPECT_EQ(tx.version(), 0u);
  EXPECT_FALSE(rx.has_changed());
  EXPECT_TRUE(tx.send("b"));
  EXPECT_EQ(tx.version(), 1u);
  EXPECT_TRUE(rx.has_changed());
  EXPECT_EQ(rx.snapshot(), "b");
  EXPECT_TRUE(rx.has_changed());  // reading alone does not mark it seen
  EXPECT_EQ(rx.snapshot_and_mark_seen(), "b");
  EXPECT_FALSE(rx.has_changed());
}

// Three ways to write without comparing: store() changes the value silently, send_if_modified()
// raises the version when the callback returns true, and send_modify() raises it regardless.
TEST(LatestValue, StoreWithoutNotifyKeepsTheVersion) {
  auto [tx, rx] = LatestValue<int>::create(1);
  tx.store(5);
  EXPECT_EQ(rx.snapshot(), 5);
  EXPECT_EQ(tx.snapshot(), 5);
  EXPECT_FALSE(rx.has_changed());
  EXPECT_FALSE(tx.send_if_modified([](int& v) { return v == 6; }));
  EXPECT_FALSE(rx.has_changed());
  EXPECT_TRUE(tx.send_if_modified([](int& v) {
    v = 6;
    return true;
  }));
  EXPECT_TRUE(rx.has_changed());
  rx.mark_seen();
  // The value was 6 already, yet this counts as a change.
  tx.send_modify([](int& v) { v = 6; });
  EXPECT_TRUE(rx.has_changed());
}

TEST(LatestValue, ReceiversKeepTheirOwnSeenVersion) {
  auto [tx, rx] = LatestValue<int>::create(0);
  tx.send(1);
  // The copy takes over the seen version 0 of `rx`, so the send is news to it; subscribe() starts
  // at the current version 1. From then on each marks for itself.
  auto copy = rx;
  auto late = tx.subscribe();
  EXPECT_TRUE(copy.has_changed());
  EXPECT_FALSE(late.has_changed());
  copy.mark_seen();
  EXPECT_TRUE(rx.has_changed());
  EXPECT_FALSE(copy.has_changed());
}

TEST(LatestValue, ChangedWakesOnASendFromAnotherThread) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt.has_value());
  auto [tx, rx] = LatestValue<int>::create(0);
  std::promise<void> waiting;
  auto woken = asio::co_spawn((*rt)->executor(),
                              [&waiting, &rx = rx]() -> asio::awaitable<std::pair<bool, int>> {
                                // Set just before the wait, so the send may arrive before or after
                                // the coroutine parks; both must end it, as changed() also reports
                                // a change that is already there.
                                waiting.set_value();
                                bool changed = co_await rx.changed();
                                co_return std::pair{changed, rx.snapshot()};
                              },
                              asio::use_future);
  waiting.get_future().wait();
  EXPECT_FALSE(tx.send(0));  // equal: nobody wakes
  std::thread([&tx = tx] { tx.send(3); }).join();
  ASSERT_EQ(woken.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(woken.get(), (std::pair{true, 3}));
  // changed() has marked version 1 as seen; snapshot() alone would not have done so.
  EXPECT_FALSE(rx.has_changed());
  EXPECT_TRUE((*rt)->shutdown(2s));
}

TEST(LatestValue, ClosedAfterTheSenderIsGoneButAnUnseenChangeComesFirst) {
  asio::io_context io;
  // An optional lets the test destroy the sender at a chosen moment with reset().
  std::optional<LatestValue<int>::Sender> tx;
  tx.emplace(0);
  auto rx = tx->subscribe();
  tx->send(1);
  tx.reset();
  // Closed is reported even while the change to 1 is unseen; the first changed() still returns
  // true for it, and only the second returns false.
  EXPECT_TRUE(rx.is_closed());
  std::vector<bool> results;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        results.push_back(co_await rx.changed());
        results.push_back(co_await rx.changed());
      },
      asio::detached);
  io.run();
  EXPECT_EQ(results, (std::vector<bool>{true, false}));
}

TEST(LatestValue, WaitingReceiverSeesTheSenderGo) {
  asio::io_context io;
  std::optional<LatestValue<int>::Sender> tx;
  tx.emplace(0);
  auto rx = tx->subscribe();
  std::optional<bool> result;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { result = co_await rx.changed(); }, asio::detached);
  // Runs the coroutine up to its wait. The parked wait keeps the context in work, so run() can
  // carry on after the sender is gone.
  io.poll();
  EXPECT_FALSE(result.has_value());
  tx.reset();
  io.run();
  EXPECT_EQ(result, false);
}

TEST(LatestValue, ChangedThatLosesARaceMarksNothing) {
  asio::io_context io;
  auto [tx, rx] = LatestValue<int>::create(0);
  // The start value is neither 0 nor 1, so a race that never ran cannot pass for a result.
  std::size_t first = 9, second = 9;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        first = (co_await (rx.changed() || sleep_for(0ms))).index();
        tx.send(2);
        second = (co_await (rx.changed() || sleep_for(1h))).index();
      },
      asio::detached);
  io.run();
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 0u);
  EXPECT_FALSE(rx.has_changed());
}

// A loop that parks on several sources and then looks at each of them again must find the
// change still unseen after the wait that noticed it.
TEST(LatestValue, WaitForChangeEndsOnAChangeOrTheSendersEndAndMarksNothing) {
  asio::io_context io;
  auto [tx, rx] = LatestValue<std::string>::create("a");
  std::vector<std::size_t> winners;
  std::vector<bool> unseen;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        winners.push_back((co_await (rx.wait_for_change() || sleep_for(5ms))).index());
        tx.send("b");
        winners.push_back((co_await (rx.wait_for_change() || sleep_for(1s))).index());
        unseen.push_back(rx.has_changed());
        // Without this the third wait would end on the change to "b" again and prove nothing about
        // the sender's end.
        rx.mark_seen();
        { auto gone = std::move(tx); }
        winners.push_back((co_await (rx.wait_for_change() || sleep_for(1s))).index());
        unseen.push_back(rx.has_changed());
      },
      asio::detached);
  io.run();
  EXPECT_EQ(winners, (std::vector<std::size_t>{1, 0, 0}));
  // True after the second wait, which left "b" unseen; false after the third, which ended because
  // the sender went and not because of a new value.
  EXPECT_EQ(unseen, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace hushmark::client
