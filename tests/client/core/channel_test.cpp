/*
 * Checks a channel whose two ends, a sender and a receiver, share one bounded queue and wake each
 * other. The first tests use the calls that do not wait and show what each end sees once the other
 * is destroyed. The later ones park a coroutine in a receive or a send, often racing it against a
 * timer, and check that the loser of a race neither takes nor leaves a value. Tests on a local
 * io_context are single-threaded and end when run() has no work left; those on a Runtime put their
 * races on a strand, because its workers may run in parallel.
 */
#include "client/core/channel.hpp"

#include <chrono>
#include <expected>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// With room for two, 3 is refused and not queued. Taking 1 frees one slot for 4, so the values
// come out as 1, 2, 4.
TEST(Channel, BoundedChannelRefusesBeyondItsCapacityAndKeepsOrder) {
  auto [tx, rx] = make_channel<int>(2);
  EXPECT_TRUE(tx.try_send(1).has_value());
  EXPECT_TRUE(tx.try_send(2).has_value());
  auto full = tx.try_send(3);
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error(), SendError::Full);
  EXPECT_EQ(rx.size(), 2u);
  EXPECT_EQ(rx.try_receive(), 1);
  EXPECT_TRUE(tx.try_send(4).has_value());  // the ring wraps
  EXPECT_EQ(rx.try_receive(), 2);
  EXPECT_EQ(rx.try_receive(), 4);
  EXPECT_EQ(rx.try_receive(), std::nullopt);
}

// All 10000 sends come before the first receive, so nothing is drained in between to make room.
TEST(Channel, UnboundedChannelNeverFills) {
  auto [tx, rx] = make_channel<std::string>(SIZE_MAX);
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(tx.try_send(std::to_string(i)).has_value());
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(rx.try_receive(), std::to_string(i));
}

// Moving the receiver into a local of an inner block destroys it at the closing brace; the binding
// `rx` itself would live until the end of the test.
TEST(Channel, DroppingTheReceiverClosesForTheSender) {
  auto [tx, rx] = make_channel<int>(4);
  EXPECT_FALSE(tx.is_closed());
  { auto gone = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  auto sent = tx.try_send(1);
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), SendError::Closed);
}

TEST(Channel, DroppingTheSenderEndsReceiveAfterTheQueuedValues) {
  asio::io_context io;
  auto [tx, rx] = make_channel<int>(4);
  ASSERT_TRUE(tx.try_send(7).has_value());
  std::vector<std::optional<int>> got;
  asio::co_spawn(
      io,
      [&, r = std::move(rx)]() mutable -> asio::awaitable<void> {
        for (int i = 0; i < 3; ++i) got.push_back(co_await r.receive());
      },
      asio::detached);
  // poll() runs what is ready and returns without blocking. The parked second receive still counts
  // as work, so the context is not stopped and the later run() needs no restart().
  io.poll();
  ASSERT_EQ(got.size(), 1u);  // the second receive waits
  { auto gone = std::move(tx); }
  io.run();
  // The first nullopt ends the receive that was parked when the sender went, the second comes from
  // a receive begun after that: the end can be asked for repeatedly.
  EXPECT_EQ(got, (std::vector<std::optional<int>>{7, std::nullopt, std::nullopt}));
}

// ready() means that a receive would not wait, be it for a value or for the end; finished() needs
// both the sender gone and the queue empty. Here both are true only after the 1 has been taken.
TEST(Channel, PollsTellAValueOrTheEndWithoutTakingAnything) {
  auto [tx, rx] = make_channel<int>(4);
  EXPECT_FALSE(rx.ready());
  EXPECT_FALSE(rx.finished());
  ASSERT_TRUE(tx.try_send(1).has_value());
  EXPECT_TRUE(rx.ready());
  EXPECT_TRUE(rx.ready());  // asking takes nothing
  { auto gone = std::move(tx); }
  EXPECT_TRUE(rx.ready());
  EXPECT_FALSE(rx.finished());  // a value is still there
  EXPECT_EQ(rx.try_receive(), 1);
  EXPECT_TRUE(rx.ready());
  EXPECT_TRUE(rx.finished());
}

// The trap of the stock channels: a receive cancelled by losing a race made try_send on the
// empty buffered channel fail until a new receive was pending.
TEST(Channel, ReceiveThatLosesARaceLosesNothingAndTrySendStillWorks) {
  asio::io_context io;
  auto [tx, rx] = make_channel<int>(1);
  std::vector<int> got;
  int timer_wins = 0;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (int round = 0; round < 50; ++round) {
          // The channel is empty, so the timer wins each first race and cancels a receive that is
          // already parked. In round 0 the send then stores 0 and the second race takes it,
          // leaving the channel empty for round 1.
          auto first = co_await (rx.receive() || sleep_for(0ms));
          if (first.index() == 1) ++timer_wins;
          // Nobody waits now: the send must still find room.
          EXPECT_TRUE(tx.try_send(round).has_value()) << round;
          auto second = co_await (rx.receive() || sleep_for(1h));
          // The inner optional can be dereferenced unchecked because the sender lives in the test
          // body and outlasts the loop, so this receive ends with a value and not with nullopt.
          if (second.index() == 0) got.push_back(*std::get<0>(second));
        }
      },
      asio::detached);
  io.run();  // also proves that no cancelled wait stayed parked
  EXPECT_EQ(timer_wins, 50);
  ASSERT_EQ(got.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(got[i], i);
}

// Another thread feeds the channel (as the audio thread does) while the consumer keeps racing
// its receive against a short timer; every value arrives once, in order.
void feed_and_race(bool race_receive) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt.has_value());
  constexpr int kCount = 20000;
  // Far fewer slots than values, so that the producer can meet a full channel and the consumer an
  // empty one.
  auto [tx, rx] = make_channel<int>(64);
  auto strand = asio::make_strand((*rt)->executor());
  auto consumer = asio::co_spawn(
      strand,
      [&rx = rx, race_receive]() -> asio::awaitable<std::vector<int>> {
        std::vector<int> got;
        while (got.size() < kCount) {
          if (race_receive) {
            auto r = co_await (rx.receive() || sleep_for(50us));
            // Two things can be missing: the timer may have won, or the receive may have ended
            // without a value. Only a real value is counted.
            if (r.index() == 0 && std::get<0>(r)) got.push_back(*std::get<0>(r));
          } else {
            // Which side won does not matter: wait_ready() takes nothing, and the drain below runs
            // after either outcome.
            co_await (rx.wait_ready() || sleep_for(50us));
            while (auto v = rx.try_receive()) got.push_back(*v);
          }
        }
        co_return got;
      },
      asio::use_future);
  std::thread producer([&tx = tx] {
    // `i` goes up only after a successful send, so a value refused as Full is offered again and
    // the order holds.
    for (int i = 0; i < kCount;) {
      auto sent = tx.try_send(i);
      if (sent) {
        ++i;
      } else {
        ASSERT_EQ(sent.error(), SendError::Full);
        std::this_thread::yield();
      }
    }
  });
  producer.join();
  // A lost value would keep the consumer below kCount for ever; the time limit turns that into a
  // failure.
  ASSERT_EQ(consumer.wait_for(60s), std::future_status::ready);
  auto got = consumer.get();
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kCount));
  // Together with the size check this rules out loss, duplicates and reordering, since position i
  // has to hold exactly i.
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[i], i);
  EXPECT_TRUE((*rt)->shutdown(2s));
}

// The waiting send, from a task on another thread than the consumer's: it waits while the
// channel is full and every value arrives once, in order.
TEST(Channel, SendWaitsForRoomAndLosesNothing) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt.has_value());
  constexpr int kCount = 5000;
  auto [tx, rx] = make_channel<int>(2);
  auto producer = asio::co_spawn(
      asio::make_strand((*rt)->executor()),
      [&tx = tx]() -> asio::awaitable<int> {
        int refused = 0;
        // send() waits for room itself, so there is no retry here; an error would mean that the
        // value was not delivered, and the count has to end at 0.
        for (int i = 0; i < kCount; ++i)
          if (!co_await tx.send(i)) ++refused;
        co_return refused;
      },
      asio::use_future);
  auto consumer = asio::co_spawn(
      asio::make_strand((*rt)->executor()),
      [&rx = rx]() -> asio::awaitable<std::vector<int>> {
        std::vector<int> got;
        while (got.size() < kCount) {
          auto v = co_await rx.receive();
          if (!v) break;
          // A waiting send may not slip its value in beyond the capacity of 2.
          EXPECT_LE(rx.size(), 2u);
          got.push_back(*v);
        }
        co_return got;
      },
      asio::use_future);
  ASSERT_EQ(producer.wait_for(60s), std::future_status::ready);
  ASSERT_EQ(consumer.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(producer.get(), 0);
  auto got = consumer.get();
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[i], i);
  EXPECT_TRUE((*rt)->shutdown(2s));
}

TEST(Channel, SendWaitingForRoomEndsClosedWhenTheReceiverGoes) {
  asio::io_context io;
  auto [tx, rx] = make_channel<int>(1);
  ASSERT_TRUE(tx.try_send(1).has_value());
  // The outer optional stays empty while the send is parked, which keeps "not finished" apart from
  // "finished with an error".
  std::optional<std::expected<void, SendError>> result;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { result = co_await tx.send(2); }, asio::detached);
  io.poll();
  EXPECT_FALSE(result);  // waits for room
  { auto gone = std::move(rx); }
  io.run();
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->has_value());
  EXPECT_EQ(result->error(), SendError::Closed);
}

TEST(Channel, SendThatLosesARaceSendsNothingAndSendingGoesOn) {
  asio::io_context io;
  auto [tx, rx] = make_channel<int>(1);
  ASSERT_TRUE(tx.try_send(1).has_value());
  std::vector<int> got;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        // The channel still holds 1, so the send of 2 has to wait and the timer wins. After 1 is
        // taken the channel must be empty, and 3 follows instead of 2.
        auto raced = co_await (tx.send(2) || sleep_for(0ms));
        EXPECT_EQ(raced.index(), 1u);
        got.push_back(*rx.try_receive());
        EXPECT_EQ(rx.try_receive(), std::nullopt);  // the cancelled send left nothing
        EXPECT_TRUE(co_await tx.send(3));
        got.push_back(*co_await rx.receive());
      },
      asio::detached);
  io.run();  // also proves that the cancelled wait did not stay parked
  EXPECT_EQ(got, (std::vector<int>{1, 3}));
}

TEST(Channel, RacedReceiveFromAnotherThreadsFeedLosesNothing) {
  feed_and_race(true);
}
TEST(Channel, RacedWaitReadyFromAnotherThreadsFeedLosesNothing) {
  feed_and_race(false);
}

}  // namespace
}  // namespace hushmark::client
