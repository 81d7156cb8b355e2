// The queued audio a stream still lacks after the replay: audio that arrived during the replay
// reaches the recognizer instead of being replaced by silence.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "client/session/unsent_audio.hpp"
#include "tests/client/session/live_test_support.hpp"

namespace hushmark::client {
namespace {

using testing::chunk_at;

// Contiguous chunks of `size` samples from `position` on.
std::vector<AudioChunk> run_of(std::uint64_t position, std::size_t count, std::size_t size) {
  std::vector<AudioChunk> chunks;
  for (std::size_t i = 0; i < count; ++i) chunks.push_back(chunk_at(position + i * size, size));
  return chunks;
}

struct SelectionCase {
  const char* name;
  std::vector<AudioChunk> queued;
  std::uint64_t expected;
  bool has_origin;
  UnsentAudio unsent;
};
void PrintTo(const SelectionCase& c, std::ostream* out) {
  *out << c.name;
}

class UnsentAudioTable : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(UnsentAudioTable, Table) {
  const SelectionCase& c = GetParam();
  const UnsentAudio unsent =
      unsent_audio(std::span<const AudioChunk>(c.queued), c.expected, c.has_origin);
  EXPECT_EQ(unsent.first, c.unsent.first);
  EXPECT_EQ(unsent.skip, c.unsent.skip);
  EXPECT_EQ(unsent.caught_up(c.queued.size()), c.unsent.first == c.queued.size());
}

INSTANTIATE_TEST_SUITE_P(
    Queues, UnsentAudioTable,
    ::testing::Values(
        SelectionCase{"EmptyQueue", {}, 480, true, {0, 0}},
        SelectionCase{"CaughtUp", run_of(0, 3, 160), 480, true, {3, 0}},
        SelectionCase{"TheLastChunk", run_of(0, 3, 160), 320, true, {2, 0}},
        SelectionCase{"ATail", run_of(0, 3, 160), 200, true, {1, 40}},
        SelectionCase{"OneSampleShort", run_of(0, 3, 160), 479, true, {2, 159}},
        SelectionCase{"Everything", run_of(0, 3, 160), 0, true, {0, 0}},
        SelectionCase{"TheStreamIsAhead", run_of(0, 3, 160), 10000, true, {3, 0}},
        // The queue was trimmed past the stream's end, or restarted after a gap: everything is
        // to send, and the stream decides whether the hole is filled or renews the connection.
        SelectionCase{"AllAfterTheStream", run_of(8000, 3, 160), 4000, true, {0, 0}},
        // Without an origin the stream has taken nothing in.
        SelectionCase{"NoOrigin", run_of(48000, 3, 160), 0, false, {0, 0}},
        SelectionCase{"NoOriginEmpty", {}, 0, false, {0, 0}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(UnsentAudio, TakesAnyRandomAccessQueue) {
  std::deque<AudioChunk> queued;
  for (auto& chunk : run_of(320, 4, 160)) queued.push_back(std::move(chunk));
  EXPECT_EQ(unsent_audio(queued, 500, true), (UnsentAudio{1, 20}));
}

// The samples the stream has pending, in order.
std::vector<std::int16_t> pending_samples(const AudioStream& stream) {
  const auto bytes = stream.message();
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto lo = static_cast<std::uint16_t>(bytes[2 * i]);
    const auto hi = static_cast<std::uint16_t>(bytes[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(lo | (hi << 8));
  }
  return samples;
}

// The samples of `count` contiguous positions from `position` on, as chunk_at makes them.
std::vector<std::int16_t> real_audio(std::uint64_t position, std::size_t count) {
  return chunk_at(position, count).samples;
}

// Three chunks are replayed while two more arrive and join the queue. Sending what the
// selection names before the next live chunk leaves no hole; without it, the hole is silence.
TEST(UnsentAudio, AudioArrivingDuringTheReplayReachesTheStream) {
  std::vector<AudioChunk> queue = run_of(48000, 3, 160);
  const std::vector<AudioChunk> snapshot = queue;
  AudioStream caught_up = testing::make_stream();
  AudioStream with_hole = testing::make_stream();
  for (const AudioChunk& chunk : snapshot) {
    (void)caught_up.take_chunk(chunk);
    (void)with_hole.take_chunk(chunk);
  }
  for (auto& chunk : run_of(48480, 2, 160)) queue.push_back(std::move(chunk));

  for (;;) {
    const UnsentAudio unsent = unsent_audio(queue, caught_up);
    if (unsent.caught_up(queue.size())) break;
    ASSERT_TRUE(caught_up.take_chunk(queue[unsent.first]).has_value());
  }
  EXPECT_EQ(caught_up.expected(), 48800u);

  const AudioChunk live = chunk_at(48800, 160);
  ASSERT_TRUE(caught_up.take_chunk(live).has_value());
  ASSERT_TRUE(with_hole.take_chunk(live).has_value());
  EXPECT_EQ(pending_samples(caught_up), real_audio(48000, 960));

  std::vector<std::int16_t> holed = real_audio(48000, 480);
  holed.resize(800, 0);
  const auto tail = real_audio(48800, 160);
  holed.insert(holed.end(), tail.begin(), tail.end());
  EXPECT_EQ(pending_samples(with_hole), holed);
}

}  // namespace
}  // namespace hushmark::client
