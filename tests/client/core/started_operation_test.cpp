/*
 * Runs a StartedOperation inside a coroutine on a strand and watches the operation through a
 * shared Probe. The operation is started once and then waited for separately: wait_ready() may
 * lose a race and be called again, and try_take() hands over the value once there is one. Dropping
 * the object cancels an operation still under way, while one whose result was taken must end with
 * no cancellation recorded.
 */
#include "client/core/started_operation.hpp"

#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "client/core/runtime.hpp"
#include "tests/support/async_run.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;

using hushmark::testing::sleep_for;

// Written by the operation on a worker and read by the test thread, hence the atomics; it is
// shared so that the operation can still record its end after the body has dropped it.
struct Probe {
  std::atomic<int> starts{0};
  std::atomic<bool> cancelled{false};
};

// Counts its starts, then takes `duration`; reports a cancellation of its wait.
asio::awaitable<int> counted(std::shared_ptr<Probe> probe, std::chrono::milliseconds duration) {
  probe->starts.fetch_add(1);
  try {
    co_await sleep_for(duration);
  } catch (...) {
    probe->cancelled.store(true);
    throw;
  }
  co_return 42;
}

// The body is a plain function pointer, so only lambdas without captures fit and the coroutine
// depends on no closure object. Callers must name T, since it cannot be deduced through the
// lambda's conversion.
template <class T>
T run_on_strand(asio::awaitable<T> (*body)(std::shared_ptr<Probe>), std::shared_ptr<Probe> probe) {
  auto rt = Runtime::create();
  EXPECT_TRUE(rt.has_value());
  auto done = asio::co_spawn(asio::make_strand((*rt)->executor()), body(std::move(probe)),
                             asio::use_future);
  EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
  return done.get();
}

TEST(StartedOperation, RacingItsCompletionManyTimesStartsItOnce) {
  auto probe = std::make_shared<Probe>();
  const int result = run_on_strand<int>(
      [](std::shared_ptr<Probe> p) -> asio::awaitable<int> {
        auto strand = co_await asio::this_coro::executor;
        auto op = StartedOperation<int>::start(asio::strand<asio::any_io_executor>(strand),
                                               counted(p, 100ms));
        int lost = 0;
        // With a 100 ms operation and 5 ms sleeps, the wait loses roughly twenty races before a
        // value appears. Index 1 means that the sleep won.
        for (;;) {
          if (auto value = op.try_take()) co_return *value + 0 * lost;
          // Each lost race is what an arriving audio chunk does to the wait.
          if ((co_await (op.wait_ready() || sleep_for(5ms))).index() == 1) ++lost;
        }
      },
      probe);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(probe->starts.load(), 1);
  EXPECT_FALSE(probe->cancelled.load());
}

TEST(StartedOperation, DroppingItCancelsTheOperation) {
  auto probe = std::make_shared<Probe>();
  const bool ended = run_on_strand<bool>(
      [](std::shared_ptr<Probe> p) -> asio::awaitable<bool> {
        auto strand = co_await asio::this_coro::executor;
        {
          // This would take an hour, so within the test only the drop at the end of the block can
          // end it.
          auto op = StartedOperation<int>::start(asio::strand<asio::any_io_executor>(strand),
                                                 counted(p, 3600'000ms));
          co_await sleep_for(10ms);
        }
        // The cancellation may reach the operation after the drop returns, so it is polled for, up
        // to 1000 sleeps of 1 ms.
        for (int i = 0; i < 1000 && !p->cancelled.load(); ++i) co_await sleep_for(1ms);
        co_return p->cancelled.load();
      },
      probe);
  EXPECT_TRUE(ended);
  EXPECT_EQ(probe->starts.load(), 1);
}

TEST(StartedOperation, AResultThatIsTakenIsNotCancelledByTheDrop) {
  auto probe = std::make_shared<Probe>();
  const int result = run_on_strand<int>(
      [](std::shared_ptr<Probe> p) -> asio::awaitable<int> {
        auto strand = co_await asio::this_coro::executor;
        auto op = StartedOperation<int>::start(asio::strand<asio::any_io_executor>(strand),
                                               counted(p, 1ms));
        co_await op.wait_ready();
        auto value = op.try_take();
        co_return value ? *value : -1;
      },
      probe);
  EXPECT_EQ(result, 42);
  EXPECT_FALSE(probe->cancelled.load());
}

}  // namespace
}  // namespace hushmark::client
