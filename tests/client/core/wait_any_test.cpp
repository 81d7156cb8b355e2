/*
 * Races ready events and doorbell watches against timers through wait_any, whose result is the
 * index of the operation that ended first. The two helper coroutines put the event or watch first
 * and the timer second, so throughout the tests 0 means woken and 1 means timed out. Some tests
 * run on an io_context in the test thread, others on a Runtime strand with the wake coming from
 * outside. They check that a lost wait consumes nothing, that cancellation gets through, and that
 * a watch keeps a ring made while nobody waited.
 */
#include "client/core/wait_any.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>

#include "client/core/cancellation.hpp"
#include "client/core/channel.hpp"
#include "client/core/doorbell.hpp"
#include "client/core/latest_value.hpp"
#include "client/core/runtime.hpp"
#include "tests/support/async_run.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One wait on `event` against a timer of `limit`: 0 when the event ended it, 1 the timer.
asio::awaitable<std::size_t> event_or_timer(ReadyEvent event, Clock::duration limit) {
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  // Deferred operations do not start here, only when the combined wait is awaited. The combination
  // is named first and then moved into co_await, which uses it up.
  auto waiting =
      wait_any(async_wait(std::move(event), asio::deferred), timer.async_wait(asio::deferred));
  co_return co_await std::move(waiting);
}

// run() returns only when no work is left, so a losing operation that stayed pending would hold
// this call up until it ended.
std::size_t run_on_one_thread(asio::awaitable<std::size_t> task) {
  asio::io_context io;
  auto result = asio::co_spawn(io, std::move(task), asio::use_future);
  io.run();
  return result.get();
}

TEST(WaitAny, AnEventThatHoldsWinsAtOnceAndTakesNothing) {
  auto [tx, rx] = make_channel<int>(1);
  ASSERT_TRUE(tx.try_send(7));
  const auto started = Clock::now();
  // The value was sent before the wait began, so the event already holds. Winning must leave the 7
  // in the channel for try_receive() below.
  EXPECT_EQ(run_on_one_thread(event_or_timer(rx.ready_event(), 10s)), 0u);
  EXPECT_LT(Clock::now() - started, 5s);  // the losing timer was cancelled, not waited out
  EXPECT_EQ(rx.try_receive(), 7);
}

// The Boost channels' trap: a lost receive must leave the channel able to take the next value.
TEST(WaitAny, AWaitOnAnEventThatLostLeavesTheChannelWhole) {
  auto [tx, rx] = make_channel<int>(1);
  // The channel is empty, so the 10 ms timer wins and the wait on the event is abandoned.
  EXPECT_EQ(run_on_one_thread(event_or_timer(rx.ready_event(), 10ms)), 1u);
  ASSERT_TRUE(tx.try_send(3));
  EXPECT_EQ(rx.try_receive(), 3);
}

TEST(WaitAny, EventsMadeTrueFromAnotherThreadEndTheWait) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt);
  auto strand = asio::make_strand((*rt)->executor());
  CancellationToken token;
  auto [settings_tx, settings_rx] = LatestValue<int>::create(0);
  auto [tx, rx] = make_channel<int>(1);
  // Pairs an event with the action that makes it true, so that one loop can test three unrelated
  // sources.
  struct Case {
    ReadyEvent event;
    std::function<void()> make_true;
  };
  std::vector<Case> cases;
  cases.push_back({token.cancelled_event(), [&] { token.cancel(); }});
  cases.push_back({settings_rx.change_event(), [&] { settings_tx.send(1); }});
  cases.push_back({rx.ready_event(), [&] { (void)tx.try_send(1); }});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto done = asio::co_spawn(strand, event_or_timer(cases[i].event, 10s), asio::use_future);
    // Gives the wait time to park, so that the event turns true during the wait and not before it.
    // The 5 s limit below is shorter than the 10 s timer, so a missed wake fails the test.
    std::this_thread::sleep_for(20ms);
    cases[i].make_true();
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready) << "case " << i;
    EXPECT_EQ(done.get(), 0u) << "case " << i;
  }
  (*rt)->shutdown(2s);
}

// The waiter's own cancellation ends every operation still pending.
TEST(WaitAny, CancellingTheWaiterEndsIt) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt);
  auto strand = asio::make_strand((*rt)->executor());
  // Nothing cancels this token, and the timer runs for 10 s, so only the signal can end the wait
  // within the 5 s allowed.
  CancellationToken never;
  asio::cancellation_signal signal;
  auto done = asio::co_spawn(strand, event_or_timer(never.cancelled_event(), 10s),
                             asio::bind_cancellation_slot(signal.slot(), asio::use_future));
  std::this_thread::sleep_for(20ms);
  // A cancellation signal is not thread-safe, so it is emitted on the strand that runs the
  // coroutine and not from the test thread.
  asio::dispatch(strand, [&signal] { signal.emit(asio::cancellation_type::all); });
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  (*rt)->shutdown(2s);
}

// One watch serves every wait of a loop.
asio::awaitable<std::size_t> watch_or_timer(Doorbell::Watch& watch, Clock::duration limit) {
  // The watch is taken by reference and used again by later waits, so the caller must keep it
  // alive until this coroutine ends.
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  auto waiting = wait_any(watch.async_wait(asio::deferred), timer.async_wait(asio::deferred));
  co_return co_await std::move(waiting);
}

TEST(DoorbellWatch, KeepsRingsForTheNextWaitAndLosesNoneToALostWait) {
  auto bell = Doorbell::create();
  ASSERT_TRUE(bell);
  asio::io_context io;
  auto watch = (*bell)->watch(io.get_executor());
  ASSERT_TRUE(watch) << watch.error();
  std::vector<std::size_t> winners;
  (*bell)->ring();
  (*bell)->ring();
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        winners.push_back(co_await watch_or_timer(*watch, 1s));    // the kept ring
        winners.push_back(co_await watch_or_timer(*watch, 20ms));  // kept as one: nothing left
        (*bell)->ring();
        winners.push_back(co_await watch_or_timer(*watch, 1s));  // after a lost wait
      },
      asio::detached);
  io.run();
  // The two early rings end one wait (0), the next finds nothing and times out (1), and the ring
  // made after that lost wait ends the third (0).
  EXPECT_EQ(winners, (std::vector<std::size_t>{0, 1, 0}));
}

TEST(DoorbellWatch, RingsFromAnotherThreadEndEveryWait) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt);
  auto bell = Doorbell::create();
  ASSERT_TRUE(bell);
  auto strand = asio::make_strand((*rt)->executor());
  auto watch = (*bell)->watch(strand);
  ASSERT_TRUE(watch) << watch.error();
  constexpr int kRounds = 200;
  std::atomic<int> woken{0};
  // The watch and the counter are passed as parameters, which the coroutine frame keeps; captures
  // would live in the lambda temporary, gone before the coroutine finishes.
  auto done = asio::co_spawn(
      strand,
      [](Doorbell::Watch& w, std::atomic<int>& count) -> asio::awaitable<void> {
        for (int i = 0; i < kRounds; ++i) {
          // A wait that times out is not counted, so a total below kRounds shows that a ring was
          // missed.
          if (co_await watch_or_timer(w, 5s) == 0) ++count;
        }
      }(*watch, woken),
      asio::use_future);
  // Each ring waits until the previous one was taken, so every one must end a wait.
  for (int i = 0; i < kRounds; ++i) {
    (*bell)->ring();
    const auto until = Clock::now() + 5s;
    while (woken.load() <= i && Clock::now() < until) std::this_thread::yield();
  }
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(woken.load(), kRounds);
  (*rt)->shutdown(2s);
}

TEST(DoorbellWatch, OutlivesItsBell) {
  asio::io_context io;
  // Declared outside the block and filled inside it, so that the watch remains when the block's
  // bell handle is gone.
  std::optional<Doorbell::Watch> watch;
  {
    auto bell = Doorbell::create();
    ASSERT_TRUE(bell);
    auto made = (*bell)->watch(io.get_executor());
    ASSERT_TRUE(made);
    watch.emplace(std::move(*made));
    (*bell)->ring();
  }
  std::vector<std::size_t> winners;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        winners.push_back(co_await watch_or_timer(*watch, 1s));
        winners.push_back(co_await watch_or_timer(*watch, 20ms));
      },
      asio::detached);
  io.run();
  // The ring made before the block ended is still delivered (0), and only once, so the second wait
  // times out (1).
  EXPECT_EQ(winners, (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace hushmark::client
