// A wake-up given from a thread outside the run time reaches a coroutine that is parking at that
// very moment: the waiter counts itself in before it checks the state, the notifier changes the
// state before it looks for waiters, and one of the two always sees the other. Nothing races
// the waits here, so a lost wake-up shows as a coroutine that never goes on.

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "client/core/cancellation.hpp"
#include "client/core/channel.hpp"
#include "client/core/latest_value.hpp"
#include "client/core/runtime.hpp"
#include "client/core/wake_signal.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;

constexpr int kRounds = 3000;

// Rounds in lock step: this thread gives wake-up `i` with `give(i)`, a coroutine on the run
// time awaits `wait(i)`, and the next round starts once that wait has ended. Fails when a
// wake-up has not arrived within 10 s.
template <class Wait, class Give>
::testing::AssertionResult every_wake_up_arrives(Wait wait, Give give) {
  auto rt = Runtime::create();
  if (!rt) return ::testing::AssertionFailure() << rt.error();
  std::atomic<int> woken{0};
  asio::co_spawn((*rt)->executor(),
                 [](Wait w, std::atomic<int>* count) -> asio::awaitable<void> {
                   for (int i = 0; i < kRounds; ++i) {
                     co_await w(i);
                     count->store(i + 1);
                   }
                 }(wait, &woken),
                 asio::detached);
  int lost = -1;
  for (int i = 0; i < kRounds && lost < 0; ++i) {
    // A different pause each round, so that the wake-up meets the coroutine at every point of
    // its way from the last wait's end to parking again.
    const auto give_at = std::chrono::steady_clock::now() + std::chrono::microseconds(i * 7 % 23);
    while (std::chrono::steady_clock::now() < give_at) {
    }
    give(i);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (woken.load() != i + 1 && lost < 0) {
      if (std::chrono::steady_clock::now() > deadline) lost = i;
      std::this_thread::yield();
    }
  }
  EXPECT_TRUE((*rt)->shutdown(2s));
  if (lost >= 0) return ::testing::AssertionFailure() << "wake-up " << lost << " was lost";
  return ::testing::AssertionSuccess();
}

TEST(CrossThreadWakeUp, EndsAWakeSignalWait) {
  WakeSignal signal;
  auto wait = [&signal](int) { return signal.wait(); };
  auto give = [&signal](int) { signal.notify(); };
  EXPECT_TRUE(every_wake_up_arrives(wait, give));
}

TEST(CrossThreadWakeUp, EndsAChannelReceive) {
  auto channel = make_channel<int>(1);
  auto& [tx, rx] = channel;
  auto wait = [&rx](int) { return rx.receive(); };
  auto give = [&tx](int i) { ASSERT_TRUE(tx.try_send(i)); };
  EXPECT_TRUE(every_wake_up_arrives(wait, give));
}

TEST(CrossThreadWakeUp, EndsALatestValueWait) {
  auto cell = LatestValue<int>::create(-1);
  auto& [tx, rx] = cell;
  auto wait = [&rx](int) { return rx.changed(); };
  auto give = [&tx](int i) { EXPECT_TRUE(tx.send(i)); };
  EXPECT_TRUE(every_wake_up_arrives(wait, give));
}

TEST(CrossThreadWakeUp, EndsACancellationWait) {
  std::vector<CancellationToken> tokens(kRounds);
  auto wait = [&tokens](int i) { return tokens[i].wait(); };
  auto give = [&tokens](int i) { tokens[i].cancel(); };
  EXPECT_TRUE(every_wake_up_arrives(wait, give));
}

}  // namespace
}  // namespace hushmark::client
