/*
 * Checks that the mutex keeps its holder alone while that holder is suspended, and that a lock
 * attempt cancelled in a race neither owns the mutex nor blocks the next taker.
 */
#include "client/core/async_mutex.hpp"

#include <gtest/gtest.h>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "client/core/cancellation.hpp"
#include "client/core/runtime.hpp"
#include "tests/support/async_run.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;

asio::awaitable<void> hold_for(AsyncMutex& mutex, std::atomic<int>& inside,
                               std::atomic<int>& most) {
  auto guard = co_await mutex.lock();
  const int now = ++inside;
  int seen = most.load();
  // Raises `most` to `now` unless another task has already put it higher; a failed exchange
  // reloads `seen`, so the test is repeated against the fresh value.
  while (now > seen && !most.compare_exchange_weak(seen, now)) {
  }
  co_await testing::sleep_for(2ms);  // held across a wait
  // Counts out while `guard` still holds the lock, so the next holder cannot see this one inside.
  --inside;
}

TEST(AsyncMutex, OneHolderAtATimeAcrossWaits) {
  auto runtime = *Runtime::create(4);
  AsyncMutex mutex;
  std::atomic<int> inside{0}, most{0};
  std::vector<std::future<void>> done;
  for (int i = 0; i < 20; ++i)
    done.push_back(
        asio::co_spawn(runtime->executor(), hold_for(mutex, inside, most), asio::use_future));
  for (auto& f : done) f.get();
  EXPECT_EQ(most.load(), 1);
  runtime->shutdown(2s);
}

TEST(AsyncMutex, ACancelledWaitTakesNothing) {
  auto runtime = *Runtime::create();
  AsyncMutex mutex;
  CancellationToken token;
  auto task = [&]() -> asio::awaitable<bool> {
    auto first = co_await mutex.lock();
    // The token is cancelled before the task starts, so its wait ends at once and index 1 wins.
    // Had the losing lock attempt kept a claim, the lock() after the unlock would never finish.
    auto raced = co_await (mutex.lock() || token.wait());  // loses: the lock is held
    if (raced.index() != 1) co_return false;
    first.unlock();
    auto again = co_await mutex.lock();  // free again for the next taker
    co_return again.owns_lock();
  };
  token.cancel();
  // A race cancels its loser from wherever the winner ends: it runs on a strand.
  EXPECT_TRUE(testing::run_async(asio::make_strand(runtime->executor()), task()));
  runtime->shutdown(2s);
}

}  // namespace
}  // namespace hushmark::client
