/*
 * Checks a bell that one side rings and a coroutine waits on, with at most one ring remembered
 * while nobody waits. A shared helper races each wait against a timer and reports the winners, so
 * a ring that is missing or left over shows as a wrong index. The last test rings from a plain
 * thread, in step with a waiter on the run time.
 */
#include "client/core/doorbell.hpp"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "client/core/runtime.hpp"
#include "tests/support/async_run.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;

using hushmark::testing::sleep_for;

// EXPECT is used because ASSERT needs a function returning void; the null returned on failure is
// what the callers' ASSERT_TRUE stops on.
std::shared_ptr<Doorbell> make_bell() {
  auto bell = Doorbell::create();
  EXPECT_TRUE(bell.has_value()) << (bell ? "" : bell.error());
  return bell ? *bell : nullptr;
}

// Which side of each race won, in order.
std::vector<std::size_t> wait_rounds(Doorbell& bell, int rounds) {
  // Each call has a context of its own, so a bell used in two calls also has to work after the
  // first context is gone.
  asio::io_context io;
  std::vector<std::size_t> winners;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (int i = 0; i < rounds; ++i)
          winners.push_back((co_await (bell.wait() || sleep_for(20ms))).index());
      },
      asio::detached);
  io.run();
  return winners;
}

TEST(Doorbell, RingsGivenWhileNobodyWaitsAreKeptAsOne) {
  auto bell = make_bell();
  ASSERT_TRUE(bell);
  bell->ring();
  bell->ring();
  bell->ring();
  // Round one ends on the kept ring (0), round two on the 20 ms timer (1); counted rings would
  // have given {0, 0}.
  EXPECT_EQ(wait_rounds(*bell, 2), (std::vector<std::size_t>{0, 1}));
}

TEST(Doorbell, AWaitThatLostARaceLeavesTheNextRingToTheNextWait) {
  auto bell = make_bell();
  ASSERT_TRUE(bell);
  EXPECT_EQ(wait_rounds(*bell, 1), (std::vector<std::size_t>{1}));
  bell->ring();
  EXPECT_EQ(wait_rounds(*bell, 1), (std::vector<std::size_t>{0}));
}

TEST(Doorbell, TakeEmptiesItWithoutWaiting) {
  auto bell = make_bell();
  ASSERT_TRUE(bell);
  EXPECT_FALSE(bell->take());
  bell->ring();
  EXPECT_TRUE(bell->take());
  EXPECT_FALSE(bell->take());
  EXPECT_EQ(wait_rounds(*bell, 1), (std::vector<std::size_t>{1}));
}

// The audio thread rings while the session is parked on a worker thread, many times over: each
// ring ends a wait, and none is lost between a wait's end and the next wait.
TEST(Doorbell, RingsFromAnotherThreadEndEveryWait) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt.has_value());
  auto bell = make_bell();
  ASSERT_TRUE(bell);
  constexpr int kRounds = 500;
  std::atomic<int> woken{0};
  // The lambda captures nothing and is called on the spot: its arguments are copied into the
  // coroutine, whereas captures would die with the temporary closure.
  auto done = asio::co_spawn(
      asio::make_strand((*rt)->executor()),
      [](std::shared_ptr<Doorbell> b, std::atomic<int>* count) -> asio::awaitable<bool> {
        for (int i = 0; i < kRounds; ++i) {
          if ((co_await (b->wait() || sleep_for(10s))).index() != 0) co_return false;
          count->fetch_add(1);
        }
        co_return true;
      }(bell, &woken),
      asio::use_future);
  std::thread ringer([&] {
    for (int i = 0; i < kRounds; ++i) {
      // One ring per wait: wait until the previous one was taken.
      while (woken.load() < i) std::this_thread::yield();
      // This may come before the waiter has parked again; the bell keeps the ring for that next
      // wait.
      bell->ring();
    }
  });
  ringer.join();
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(done.get());
  EXPECT_EQ(woken.load(), kRounds);
}

}  // namespace
}  // namespace hushmark::client
