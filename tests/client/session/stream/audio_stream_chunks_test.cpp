// Chunks joining a connection's stream, step by step: the origin, the end of the stream, what
// is pending, the messages that go out and the samples they carry.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "client/session/stream/audio_stream.hpp"
#include "tests/client/session/stream/stream_test_support.hpp"

namespace hushmark::client {
namespace {

using testing::decode;
using testing::RecordingSender;
using testing::run_on;
using testing::sample_at;
using testing::SentMessages;

// 2^64 - 1, the last position a chunk can name.
constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();

// One chunk offered to the stream and the state it must leave behind.
struct Step {
  std::uint64_t position;
  std::size_t count;
  // Missing samples are counted from the stream's end: with the end at 320, a chunk at 16321 lacks
  // 16001.
  std::optional<std::uint64_t> gap;  // the AudioGap's missing samples, or success
  // The position just past the stream's last sample, where the next chunk should start. It stops
  // at kTop instead of wrapping.
  std::uint64_t expected;
  // Samples joined but not yet sent. A message goes out once at least 1280 are pending, and it
  // takes them all.
  std::size_t pending;
  // The total since the first step, not the number this step sent.
  std::size_t messages;
};

// A run of the stream's samples: silence, or the samples known at their positions.
struct StreamRun {
  bool silence;
  std::uint64_t position;
  std::size_t count;
};
// A run whose values follow from its positions, as sample_at gives them.
StreamRun samples(std::uint64_t position, std::size_t count) {
  return {false, position, count};
}
// A filled hole. The position is not used for silence, so it stays 0.
StreamRun zeros(std::size_t count) {
  return {true, 0, count};
}

// A sequence of chunks for one stream, with the checks made after the last of them.
struct ChunkCase {
  const char* name;
  std::vector<Step> steps;
  // The position of the first chunk accepted, which later chunks never change, even ones that
  // begin before it.
  std::uint64_t origin;
  // Counted in samples, not bytes.
  std::vector<std::size_t> message_sizes;
  std::vector<StreamRun> stream;  // every sample sent or pending, in order
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of a dump of the object.
void PrintTo(const ChunkCase& c, std::ostream* out) {
  *out << c.name;
}

class AudioStreamChunks : public ::testing::TestWithParam<ChunkCase> {};

// Feeds all steps to one stream, checking its state after each, then rebuilds the whole sample
// sequence from the sent messages plus whatever is pending. Comparing that with the expected runs
// catches lost, repeated or misplaced samples that the counters alone would miss.
TEST_P(AudioStreamChunks, BuildOneGaplessStream) {
  const ChunkCase& c = GetParam();
  AudioStream stream(80, 48000, SessionConfig{}, true);
  SentMessages sent;
  boost::asio::io_context io;

  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("chunk " + std::to_string(i) + " at " + std::to_string(step.position));
    const auto result = run_on(io, stream.send_chunk(testing::chunk_at(step.position, step.count),
                                                     RecordingSender{&sent}));
    // A refused chunk leaves the stream as it was, so the step's expected end, pending count and
    // message count repeat those of the step before.
    if (step.gap) {
      ASSERT_FALSE(result.has_value());
      ASSERT_TRUE(result.error().is_gap());
      EXPECT_EQ(std::get<AudioGap>(result.error().cause).missing, *step.gap);
    } else {
      EXPECT_TRUE(result.has_value());
    }
    EXPECT_EQ(stream.expected(), step.expected);
    EXPECT_EQ(stream.pending_samples(), step.pending);
    EXPECT_EQ(sent.messages.size(), step.messages);
  }
  EXPECT_TRUE(stream.has_origin());
  EXPECT_EQ(stream.origin(), c.origin);
  EXPECT_EQ(stream.mapping()->origin, c.origin);

  std::vector<std::size_t> sizes;
  std::vector<std::int16_t> streamed;
  for (const auto& message : sent.messages) {
    // Each sample takes two bytes on the wire.
    sizes.push_back(message.size() / 2);
    const auto samples = decode(message);
    streamed.insert(streamed.end(), samples.begin(), samples.end());
  }
  EXPECT_EQ(sizes, c.message_sizes);
  // message() gives the samples still pending, which follow the last one sent.
  const auto pending = decode(stream.message());
  streamed.insert(streamed.end(), pending.begin(), pending.end());

  std::vector<std::int16_t> wanted;
  for (const StreamRun& run : c.stream) {
    // In the top-of-range case run.position + k passes kTop after k = 10 and wraps to 0, which is
    // well defined for unsigned values.
    for (std::size_t k = 0; k < run.count; ++k)
      wanted.push_back(run.silence ? std::int16_t{0} : sample_at(run.position + k));
  }
  EXPECT_EQ(streamed, wanted);
}

// The cases sit on the limits. A hole of 16000 samples (320 to 16320) is filled, making 320 +
// 16000 + 320 = 16640 in one message, while 16001 is refused and the stream then carries on from
// 320. In the overlap case the chunk covers 220 to 540 and the stream ends at 320, so its first
// 100 samples are dropped and 220 are added. At the top of the range all 320 samples are kept
// although the end stops at kTop; the next chunk's end stops there too, so it adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Chunks, AudioStreamChunks,
    ::testing::Values(ChunkCase{"FirstChunkFixesTheOrigin",
                                {{48000, 320, {}, 48320, 320, 0}},
                                48000,
                                {},
                                {samples(48000, 320)}},
                      ChunkCase{"FourContiguousChunksMakeOneMessage",
                                {{48000, 320, {}, 48320, 320, 0},
                                 {48320, 320, {}, 48640, 640, 0},
                                 {48640, 320, {}, 48960, 960, 0},
                                 {48960, 320, {}, 49280, 0, 1}},
                                48000,
                                {1280},
                                {samples(48000, 1280)}},
                      ChunkCase{"OneSecondHoleIsFilledWithZeros",
                                {{0, 320, {}, 320, 320, 0}, {16320, 320, {}, 16640, 0, 1}},
                                0,
                                {16640},
                                {samples(0, 320), zeros(16000), samples(16320, 320)}},
                      ChunkCase{"LongerHoleIsAnAudioGap",
                                {{0, 320, {}, 320, 320, 0},
                                 {16321, 320, 16001, 320, 320, 0},
                                 {320, 960, {}, 1280, 0, 1}},
                                0,
                                {1280},
                                {samples(0, 1280)}},
                      ChunkCase{"ShortHoleMakesTheMessageDue",
                                {{0, 320, {}, 320, 320, 0}, {1000, 320, {}, 1320, 0, 1}},
                                0,
                                {1320},
                                {samples(0, 320), zeros(680), samples(1000, 320)}},
                      ChunkCase{"OverlapAddsOnlyTheNewPart",
                                {{0, 320, {}, 320, 320, 0}, {220, 320, {}, 540, 540, 0}},
                                0,
                                {},
                                {samples(0, 540)}},
                      ChunkCase{"ChunkWhollyBeforeTheEndIsIgnored",
                                {{1000, 320, {}, 1320, 320, 0},
                                 {1000, 320, {}, 1320, 320, 0},
                                 {500, 100, {}, 1320, 320, 0},
                                 {1100, 220, {}, 1320, 320, 0}},
                                1000,
                                {},
                                {samples(1000, 320)}},
                      ChunkCase{"ChunkFromBeforeTheOriginAddsItsTail",
                                {{1000, 320, {}, 1320, 320, 0}, {900, 520, {}, 1420, 420, 0}},
                                1000,
                                {},
                                {samples(1000, 420)}},
                      ChunkCase{"EmptyFirstChunkFixesTheOrigin",
                                {{500, 0, {}, 500, 0, 0}, {500, 320, {}, 820, 320, 0}},
                                500,
                                {},
                                {samples(500, 320)}},
                      ChunkCase{"SentAtExactly1280",
                                {{0, 1279, {}, 1279, 1279, 0}, {1279, 1, {}, 1280, 0, 1}},
                                0,
                                {1280},
                                {samples(0, 1280)}},
                      ChunkCase{"LargeChunkGoesInOneMessage",
                                {{0, 4000, {}, 4000, 0, 1}},
                                0,
                                {4000},
                                {samples(0, 4000)}},
                      ChunkCase{
                          "TopOfThePositionRangeEndsThere",
                          {{kTop - 10, 320, {}, kTop, 320, 0}, {kTop - 5, 10, {}, kTop, 320, 0}},
                          kTop - 10,
                          {},
                          {samples(kTop - 10, 320)}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace hushmark::client
