#include "client/core/cancellation.hpp"

#include <chrono>
#include <future>
#include <thread>
#include <variant>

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

TEST(CancellationToken, CopiesShareOneState) {
  CancellationToken a;
  CancellationToken b = a;
  EXPECT_FALSE(b.is_cancelled());
  a.cancel();
  // The second call checks that cancelling twice is harmless.
  a.cancel();
  EXPECT_TRUE(b.is_cancelled());
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == CancellationToken{});
}

TEST(CancellationToken, WaitOnACancelledTokenEndsAtOnce) {
  asio::io_context io;
  CancellationToken token;
  // The token is cancelled before the coroutine starts, so no later event could wake a wait that
  // missed it.
  token.cancel();
  bool done = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await token.wait();
        done = true;
      },
      asio::detached);
  io.run();
  EXPECT_TRUE(done);
}

TEST(CancellationToken, CancelFromAnotherThreadEndsARacedWait) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt.has_value());
  CancellationToken token;
  std::promise<void> waiting;
  auto result = asio::co_spawn(
      asio::make_strand((*rt)->executor()),  // a race runs on a strand
      [&, token]() -> asio::awaitable<std::size_t> {
        // This only tells that the coroutine has started, not that the wait is parked. The cancel
        // may therefore land just before or during the wait, and both orders must end it.
        waiting.set_value();
        auto r = co_await (token.wait() || sleep_for(1h));
        co_return r.index();
      },
      asio::use_future);
  waiting.get_future().wait();
  std::thread canceller([token] { token.cancel(); });
  canceller.join();
  // The bound is far below the one-hour sleep, so a lost wake-up shows as a timeout here and not
  // as a win for the timer.
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(result.get(), 0u);
  EXPECT_TRUE((*rt)->shutdown(2s));
}

// Parks on the token (alone or raced against a long sleep) while holding `held`.
asio::awaitable<void> park_on(CancellationToken token, bool raced, std::shared_ptr<int> held,
                              std::promise<void>* parking) {
  parking->set_value();
  if (raced) {
    co_await (token.wait() || sleep_for(1h));
  } else {
    co_await token.wait();
  }
  ++*held;
}

TEST(CancellationToken, AWaitParkedWhenItsRunTimeShutsDownIsFreedWithIt) {
  for (const bool raced : {false, true}) {
    auto rt = Runtime::create();
    ASSERT_TRUE(rt.has_value());
    CancellationToken token;
    auto held = std::make_shared<int>(0);
    std::promise<void> parking;
    asio::co_spawn(asio::make_strand((*rt)->executor()), park_on(token, raced, held, &parking),
                   asio::detached);
    // Set in the same turn that parks it; the shutdown lets that turn finish.
    parking.get_future().wait();
    EXPECT_TRUE((*rt)->shutdown(2s));
    rt->reset();
    // The task went with its run time, and what it held with it.
    EXPECT_EQ(held.use_count(), 1) << raced;
    // A later cancellation finds nobody to wake on the context that is gone.
    token.cancel();
    EXPECT_EQ(*held, 0) << raced;
  }
}

TEST(CancellationToken, LosingWaitIsRemovedAndTheTokenStillWorks) {
  // A single-threaded context runs dry only when no wait is left parked on the token: a
  // leftover waiter would hold work and keep run() from returning.
  asio::io_context io;
  CancellationToken token;
  int timer_wins = 0;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (int i = 0; i < 100; ++i) {
          auto r = co_await (token.wait() || sleep_for(0ms));
          if (r.index() == 1) ++timer_wins;
        }
      },
      asio::detached);
  io.run();
  EXPECT_EQ(timer_wins, 100);
  EXPECT_FALSE(token.is_cancelled());

  // run() returned because it was out of work, which leaves the context stopped; without restart()
  // the next run() would return at once.
  io.restart();
  bool ended = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await token.wait();
        ended = true;
      },
      asio::detached);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(1ms);
        token.cancel();
      },
      asio::detached);
  io.run();
  EXPECT_TRUE(ended);
}

TEST(CancellationToken, ManyWaitersAllWake) {
  asio::io_context io;
  CancellationToken token;
  int woken = 0;
  for (int i = 0; i < 5; ++i) {
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          co_await token.wait();
          ++woken;
        },
        asio::detached);
  }
  // poll() runs what is ready without blocking, which parks the five coroutines before the cancel.
  io.poll();
  EXPECT_EQ(woken, 0);
  token.cancel();
  io.run();
  EXPECT_EQ(woken, 5);
}

}  // namespace
}  // namespace hushmark::client
