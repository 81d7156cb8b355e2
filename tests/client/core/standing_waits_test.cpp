#include "client/core/standing_waits.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "client/core/cancellation.hpp"
#include "client/core/channel.hpp"
#include "client/core/runtime.hpp"
#include "client/core/sleep.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class StandingWaitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = Runtime::create();
    ASSERT_TRUE(made);
    runtime_ = *made;
    strand_ = asio::make_strand(runtime_->executor());
  }
  void TearDown() override {
    if (runtime_) runtime_->shutdown(2s);
  }

  template <class F>
  auto on_strand(F body) {
    return asio::co_spawn(strand_, std::move(body), asio::use_future);
  }

  std::shared_ptr<Runtime> runtime_;
  asio::any_io_executor strand_;
};

// A channel's value wakes the wait; the value is still there for the poll after it, and a
// value that came while nobody waited ends the next wait at once.
TEST_F(StandingWaitsTest, AnEndingWakesTheWaitOrTheNextOne) {
  auto [tx, rx] = make_channel<int>(4);
  auto done = on_strand([&rx = rx, &tx = tx]() -> asio::awaitable<int> {
    StandingWaits waits(co_await asio::this_coro::executor);
    waits.add([&rx](StandingWaits::Done d) { async_wait(rx.ready_event(), std::move(d)); });
    (void)tx.try_send(1);
    co_await waits.wait();  // at once: the value was there when the wait was parked
    int taken = *rx.try_receive();
    (void)tx.try_send(2);  // while nobody waits: the parked wait ends meanwhile
    co_await sleep_for(20ms);
    co_await waits.wait();
    taken += *rx.try_receive();
    co_return taken;
  });
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(done.get(), 3);
}

// A source parked before the others ended stays parked and still ends a later wait.
TEST_F(StandingWaitsTest, AParkedSourceOutlivesWaitsEndedByOthers) {
  CancellationToken token;
  auto bell = Doorbell::create();
  ASSERT_TRUE(bell);
  std::atomic<int> rounds{0};
  auto done = on_strand([&]() -> asio::awaitable<bool> {
    StandingWaits waits(co_await asio::this_coro::executor);
    waits.add(
        [&token](StandingWaits::Done d) { async_wait(token.cancelled_event(), std::move(d)); });
    auto watch = (*bell)->watch(co_await asio::this_coro::executor);
    if (!watch) co_return false;
    waits.add_bell(std::move(*watch));
    while (!token.is_cancelled()) {
      co_await waits.wait();
      ++rounds;
    }
    co_return true;
  });
  for (int i = 0; i < 50; ++i) {
    (*bell)->ring();
    const auto until = Clock::now() + 2s;
    while (rounds.load() <= i && Clock::now() < until) std::this_thread::yield();
  }
  token.cancel();
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(done.get());
  EXPECT_GE(rounds.load(), 51);
}

// A deadline moved closer ends the wait at the new time; one moved back is not an ending.
TEST_F(StandingWaitsTest, ADeadlineMovedCloserEndsTheWaitThen) {
  auto done = on_strand([]() -> asio::awaitable<Clock::duration> {
    StandingWaits waits(co_await asio::this_coro::executor);
    waits.set_deadline(Clock::now() + 10s);
    const auto started = Clock::now();
    waits.set_deadline(Clock::now() + 30ms);
    co_await waits.wait();
    co_return Clock::now() - started;
  });
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  const auto waited = done.get();
  EXPECT_GE(waited, 25ms);
  EXPECT_LT(waited, 5s);
}

// Dropped with waits parked on a channel, a token and a timer: they end on their own, and the
// channel still takes values.
TEST_F(StandingWaitsTest, DroppedWhileParkedLeavesItsSourcesWhole) {
  auto [tx, rx] = make_channel<int>(1);
  CancellationToken token;
  auto done = on_strand([&rx = rx, &token]() -> asio::awaitable<void> {
    StandingWaits waits(co_await asio::this_coro::executor);
    waits.add([&rx](StandingWaits::Done d) { async_wait(rx.ready_event(), std::move(d)); });
    waits.add(
        [&token](StandingWaits::Done d) { async_wait(token.cancelled_event(), std::move(d)); });
    waits.set_deadline(Clock::now() + 10ms);
    co_await waits.wait();  // the timer
  });
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  done.get();
  ASSERT_TRUE(tx.try_send(5));
  EXPECT_EQ(rx.try_receive(), 5);
}

// A task parked in its standing waits when its run time shuts down goes with the run time,
// and so does what its frame holds (a live loop's connection): the waits hold the task's
// handler, and the task holds the waits, so nobody else would ever free either.
TEST(StandingWaitsShutdown, ATaskParkedWhenItsRunTimeShutsDownIsFreedWithIt) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt.has_value());
  auto [tx, rx] = make_channel<int>(4);
  auto held = std::make_shared<int>(0);
  std::promise<void> parking;
  asio::co_spawn(
      asio::make_strand((*rt)->executor()),
      [&rx = rx, held, &parking]() -> asio::awaitable<void> {
        StandingWaits waits(co_await asio::this_coro::executor);
        waits.add([&rx](StandingWaits::Done d) { async_wait(rx.ready_event(), std::move(d)); });
        waits.set_deadline(Clock::now() + 1h);
        parking.set_value();
        co_await waits.wait();
        ++*held;
      },
      asio::detached);
  // Set in the turn that parks it; the shutdown lets that turn finish.
  parking.get_future().wait();
  EXPECT_TRUE((*rt)->shutdown(2s));
  rt->reset();
  EXPECT_EQ(held.use_count(), 1);
  // A later value finds nobody to wake on the context that is gone.
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_EQ(*held, 0);
}

}  // namespace
}  // namespace hushmark::client
