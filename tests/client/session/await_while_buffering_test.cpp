// Waiting for a started operation while audio arrives as the audio path delivers it: the
// operation runs once, every chunk goes into the replay queue meanwhile, and cancellation, a
// closed channel and an operation that ends without a result each end the wait.

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "client/core/sleep.hpp"
#include "client/session/await_while_buffering.hpp"
#include "client/session/session_strand.hpp"
#include "tests/client/session/session_fixture.hpp"

namespace hushmark::client::test {
namespace {

asio::awaitable<int> counted(std::shared_ptr<std::atomic<int>> starts,
                             std::chrono::milliseconds takes, int value) {
  ++*starts;
  co_await sleep_for(takes);
  co_return value;
}

asio::awaitable<int> failing() {
  co_await sleep_for(std::chrono::milliseconds(20));
  throw std::runtime_error("lost");
}

asio::awaitable<Buffered<int>> buffered(Session& session, asio::awaitable<int> operation) {
  auto started = StartedOperation<int>::start(co_await current_strand(), std::move(operation));
  co_return co_await await_while_buffering(session, started);
}

class AwaitWhileBuffering : public SessionTest {
 protected:
  // Offers `count` contiguous 10 ms chunks, one every 10 ms, ringing the doorbell after each.
  std::thread feed(Sender<AudioChunk>& audio, std::shared_ptr<Doorbell> bell, int count) {
    return std::thread([&audio, bell, count] {
      for (int i = 0; i < count; ++i) {
        (void)audio.try_send(
            AudioChunk{static_cast<std::uint64_t>(i) * 160, std::vector<std::int16_t>(160, 1)});
        bell->ring();
        std::this_thread::sleep_for(10ms);
      }
    });
  }
};

TEST_F(AwaitWhileBuffering, RunsTheOperationOnceAndKeepsEveryChunkThatArrives) {
  SessionConfig config;
  config.delay = 5s;
  auto [session, handle] = new_session(shared_, channels(), config, host_, timings());
  auto starts = std::make_shared<std::atomic<int>>(0);
  auto feeder = feed(ends_.back().audio, session.channels.audio_bell, 30);
  const auto result = run(buffered(session, counted(starts, 500ms, 7)));
  feeder.join();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 7);
  EXPECT_EQ(starts->load(), 1);
  // Every chunk that came during the 0.5 s is queued, contiguous.
  EXPECT_EQ(session.replay.chunks().size(), 30u);
  EXPECT_EQ(session.channels.audio.size(), 0u);
}

TEST_F(AwaitWhileBuffering, CancellationStopsAndCancelsTheOperation) {
  auto [session, handle] = make_session();
  auto starts = std::make_shared<std::atomic<int>>(0);
  std::thread cancel([&session] {
    std::this_thread::sleep_for(50ms);
    session.cancel.cancel();
  });
  const auto began = std::chrono::steady_clock::now();
  const auto result = run(buffered(session, counted(starts, 10s, 7)));
  cancel.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), BufferingEnd::Stop);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
}

TEST_F(AwaitWhileBuffering, AClosedAudioChannelStops) {
  auto [session, handle] = make_session();
  auto starts = std::make_shared<std::atomic<int>>(0);
  auto bell = session.channels.audio_bell;
  std::thread close([this, bell] {
    std::this_thread::sleep_for(50ms);
    { auto gone = std::move(ends_.back().audio); }
    bell->ring();
  });
  const auto result = run(buffered(session, counted(starts, 10s, 7)));
  close.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), BufferingEnd::Stop);
}

TEST_F(AwaitWhileBuffering, AnOperationThatEndsWithoutAResultIsReportedLost) {
  auto [session, handle] = make_session();
  const auto result = run(buffered(session, failing()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), BufferingEnd::OperationLost);
}

}  // namespace
}  // namespace hushmark::client::test
