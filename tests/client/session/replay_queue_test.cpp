// The replay queue: contiguity, trimming to the newest delay's worth, delay changes, the time
// of the last arrival, and a queue fed across threads the way the filter feeds the session.

#include "client/session/replay_queue.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/channel.hpp"
#include "tests/support/runtime_test.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using TimePoint = ReplayQueue::TimePoint;

const TimePoint kT0 = TimePoint{} + 1000s;

// A chunk whose samples tell where they were cut from, so that any mix-up shows.
AudioChunk chunk_at(std::uint64_t position, std::size_t size = 160) {
  AudioChunk chunk{position, std::vector<std::int16_t>(size)};
  for (std::size_t i = 0; i < size; ++i)
    chunk.samples[i] = static_cast<std::int16_t>((position + i) % 32749);
  return chunk;
}

std::vector<std::uint64_t> positions(const ReplayQueue& queue) {
  std::vector<std::uint64_t> out;
  for (const auto& c : queue.chunks()) out.push_back(c.position);
  return out;
}

// Pushes `count` contiguous chunks of `size` samples from `from`; gives the end.
std::uint64_t push_run(ReplayQueue& queue, std::uint64_t from, int count, std::size_t size = 160) {
  for (int i = 0; i < count; ++i, from += size) queue.push(chunk_at(from, size), kT0);
  return from;
}

struct DelayCase {
  const char* name;
  std::chrono::nanoseconds delay;
  std::uint64_t samples;
};

void PrintTo(const DelayCase& c, std::ostream* os) {
  *os << c.name;
}

class DelayInSamples : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayInSamples, IsSecondsTimes16000CutTowardZero) {
  EXPECT_EQ(delay_in_samples(GetParam().delay), GetParam().samples);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DelayInSamples,
    ::testing::Values(DelayCase{"TwoSeconds", 2s, 32000}, DelayCase{"TenSeconds", 10s, 160000},
                      DelayCase{"TwoAndAHalf", 2500ms, 40000}, DelayCase{"Zero", 0ns, 0},
                      DelayCase{"OneSampleExactly", 62500ns, 1},
                      DelayCase{"JustBelowOneSample", 62499ns, 0},
                      DelayCase{"JustBelowASecondIsCut", 999'999'999ns, 15999},
                      DelayCase{"NegativeGivesZero", -2s, 0},
                      DelayCase{"TheLongestDuration", std::chrono::nanoseconds::max(),
                                147573952589676u},
                      DelayCase{"TheMostNegativeDuration", std::chrono::nanoseconds::min(), 0}),
    [](const ::testing::TestParamInfo<DelayCase>& i) { return std::string(i.param.name); });

TEST(ReplayQueue, KeepsContiguousChunksAndStartsAfreshAtAGapOrAnOverlap) {
  ReplayQueue queue(delay_in_samples(10s));
  push_run(queue, 0, 3);
  EXPECT_EQ(positions(queue), (std::vector<std::uint64_t>{0, 160, 320}));

  queue.push(chunk_at(800), kT0);  // a gap
  EXPECT_EQ(positions(queue), (std::vector<std::uint64_t>{800}));

  queue.push(chunk_at(960), kT0);
  queue.push(chunk_at(1100), kT0);  // overlaps the chunk before by 20 samples
  EXPECT_EQ(positions(queue), (std::vector<std::uint64_t>{1100}));

  // An overlap at the start of the newest chunk, as after a rewound position.
  queue.push(chunk_at(1260), kT0);
  queue.push(chunk_at(300), kT0);
  EXPECT_EQ(positions(queue), (std::vector<std::uint64_t>{300}));
}

TEST(ReplayQueue, HoldsTheNewestLimitSamplesWidenedToWholeChunks) {
  ReplayQueue queue(40000);  // 2.5 s
  EXPECT_EQ(push_run(queue, 0, 300), 48000u);
  // The cut is 48000 - 40000 = 8000: the chunk [7840, 8000) ends at it and goes.
  ASSERT_EQ(queue.chunks().size(), 250u);
  EXPECT_EQ(queue.chunks().front().position, 8000u);
  EXPECT_EQ(queue.chunks().back().position, 47840u);
  EXPECT_EQ(queue.chunks().front().samples, chunk_at(8000).samples);
}

TEST(ReplayQueue, AChunkEndingAtTheCutGoesAndOneEndingASampleLaterStays) {
  ReplayQueue at_cut(1000);
  at_cut.push(chunk_at(0, 500), kT0);
  at_cut.push(chunk_at(500, 1000), kT0);  // newest end 1500, cut 500
  EXPECT_EQ(positions(at_cut), (std::vector<std::uint64_t>{500}));

  ReplayQueue after_cut(1000);
  after_cut.push(chunk_at(0, 501), kT0);
  after_cut.push(chunk_at(501, 999), kT0);  // newest end 1500, cut 500
  EXPECT_EQ(positions(after_cut), (std::vector<std::uint64_t>{0, 501}));
}

TEST(ReplayQueue, TheNewestChunkStaysEvenWhenLargerThanTheLimit) {
  ReplayQueue queue(1);
  queue.push(chunk_at(0, 4000), kT0);
  EXPECT_EQ(positions(queue), (std::vector<std::uint64_t>{0}));
  queue.push(chunk_at(4000, 4000), kT0);
  EXPECT_EQ(positions(queue), (std::vector<std::uint64_t>{4000}));
}

TEST(ReplayQueue, LoweringTheDelayTrimsAtOnceAndRaisingItLetsTheQueueGrow) {
  ReplayQueue queue(delay_in_samples(10s));
  const std::uint64_t end = push_run(queue, 0, 1000);  // exactly 10 s
  ASSERT_EQ(end, 160000u);
  ASSERT_EQ(queue.chunks().size(), 1000u);

  queue.set_delay(2s);
  EXPECT_EQ(queue.limit(), 32000u);
  // The oldest 8 s are gone at once.
  ASSERT_EQ(queue.chunks().size(), 200u);
  EXPECT_EQ(queue.chunks().front().position, 128000u);

  queue.set_delay(10s);
  EXPECT_EQ(queue.chunks().size(), 200u);  // nothing comes back
  push_run(queue, end, 300);
  EXPECT_EQ(queue.chunks().size(), 500u);  // and it grows again
  EXPECT_EQ(queue.chunks().front().position, 128000u);
}

TEST(ReplayQueue, SettingTheDelayOfAnEmptyQueueKeepsItEmpty) {
  ReplayQueue queue;
  queue.set_delay(2s);
  EXPECT_TRUE(queue.chunks().empty());
  EXPECT_FALSE(queue.last_arrival());
}

TEST(ReplayQueue, RecordsWhenTheNewestChunkArrivedAlsoAcrossAGap) {
  ReplayQueue queue(32000);
  EXPECT_FALSE(queue.last_arrival());
  queue.push(chunk_at(0), kT0);
  EXPECT_EQ(queue.last_arrival(), kT0);
  queue.push(chunk_at(160), kT0 + 20ms);
  EXPECT_EQ(queue.last_arrival(), kT0 + 20ms);
  queue.push(chunk_at(100000), kT0 + 40ms);  // empties the queue, still an arrival
  EXPECT_EQ(queue.last_arrival(), kT0 + 40ms);
}

TEST(ReplayQueue, TheSnapshotIsACopyOldestFirst) {
  ReplayQueue queue(32000);
  push_run(queue, 0, 3);
  auto copy = queue.snapshot();
  ASSERT_EQ(copy.size(), 3u);
  for (std::size_t i = 0; i < copy.size(); ++i) {
    EXPECT_EQ(copy[i].position, i * 160);
    EXPECT_EQ(copy[i].samples, queue.chunks()[i].samples);
  }
  copy[0].samples.clear();
  EXPECT_EQ(queue.chunks()[0].samples.size(), 160u);
}

TEST(ReplayQueue, AChunkRunningToTheEndOfTheRangeDoesNotWrapRound) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  ReplayQueue queue(32000);
  queue.push(chunk_at(kMax - 100, 160), kT0);
  // Nothing can continue it, and a chunk at position 59 (where a wrapped end would land)
  // does not either.
  queue.push(chunk_at(59), kT0);
  EXPECT_EQ(positions(queue), (std::vector<std::uint64_t>{59}));
}

// The filter's audio thread offers chunks without waiting and drops them when the channel is
// full; the session takes them on its task and queues them. What the queue holds at the end is
// exactly what the received chunks determine: the trailing contiguous run, trimmed.
class ReplayQueueFed : public testing::RuntimeTest {};

TEST_F(ReplayQueueFed, FromAnotherThreadHoldsTheNewestRunOfWhatArrived) {
  constexpr int kChunks = 20000;
  constexpr std::uint64_t kLimit = 4000;
  auto [tx, rx] = make_channel<AudioChunk>(16);

  std::thread producer([tx = std::move(tx)]() mutable {
    for (int i = 0; i < kChunks; ++i)
      (void)tx.try_send(chunk_at(static_cast<std::uint64_t>(i) * 160));  // full: dropped
  });

  struct Result {
    std::vector<AudioChunk> queued;
    std::vector<std::uint64_t> received;
    bool contiguous_throughout = true;
  };
  auto consume = [](Receiver<AudioChunk> audio) -> asio::awaitable<Result> {
    Result result;
    ReplayQueue queue(kLimit);
    while (auto chunk = co_await audio.receive()) {
      result.received.push_back(chunk->position);
      queue.push(std::move(*chunk), kT0);
      const auto& q = queue.chunks();
      for (std::size_t i = 1; i < q.size(); ++i)
        if (q[i].position != q[i - 1].position + q[i - 1].samples.size())
          result.contiguous_throughout = false;
    }
    result.queued = queue.snapshot();
    co_return result;
  };
  auto result = run(consume(std::move(rx)));
  producer.join();

  ASSERT_FALSE(result.received.empty());
  EXPECT_TRUE(result.contiguous_throughout);
  // The trailing run of what arrived, and of it the chunks that end after the cut.
  std::size_t run_start = result.received.size() - 1;
  while (run_start > 0 && result.received[run_start - 1] + 160 == result.received[run_start])
    --run_start;
  const std::uint64_t newest_end = result.received.back() + 160;
  const std::uint64_t cut = newest_end > kLimit ? newest_end - kLimit : 0;
  std::vector<std::uint64_t> expected;
  for (std::size_t i = run_start; i < result.received.size(); ++i)
    if (result.received[i] + 160 > cut) expected.push_back(result.received[i]);
  std::vector<std::uint64_t> queued;
  for (const auto& c : result.queued) {
    queued.push_back(c.position);
    EXPECT_EQ(c.samples, chunk_at(c.position).samples);
  }
  EXPECT_EQ(queued, expected);
}

}  // namespace
}  // namespace hushmark::client
