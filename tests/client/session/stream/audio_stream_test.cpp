// A connection's stream: its starting state, the wire form of its messages, a failed send,
// words and progress placed through the stream's origin, and no allocation while streaming.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "client/session/stream/audio_stream.hpp"
#include "client/session/stream/stream_word.hpp"
#include "tests/client/session/stream/stream_test_support.hpp"
#include "tests/support/allocation_hooks.hpp"

namespace hushmark::client {
namespace {

using testing::chunk_at;
using testing::decode;
using testing::RecordingSender;
using testing::run_on;
using testing::sample_at;
using testing::SendFailed;
using testing::SentMessages;

// Settings that differ from the default, so a stream that dropped its argument would be noticed.
SessionConfig english_settings() {
  SessionConfig settings;
  settings.language = "en";
  settings.custom_words = {"one", "two"};
  return settings;
}

// A new stream counts its creation time as its last message. Its origin reads 0 before any chunk
// arrives, so only has_origin() tells that apart from a stream that really starts at 0.
TEST(AudioStream, StartsWithoutOriginOrPendingSamples) {
  const auto created = std::chrono::steady_clock::time_point(std::chrono::seconds(1234));
  AudioStream stream(80, 44100, english_settings(), true, created);
  EXPECT_EQ(stream.confirmed(), std::nullopt);
  EXPECT_EQ(stream.settings(), english_settings());
  EXPECT_EQ(stream.pending_samples(), 0u);
  EXPECT_TRUE(stream.message().empty());
  EXPECT_FALSE(stream.message_due());
  EXPECT_EQ(stream.last_message(), created);
  EXPECT_EQ(stream.reconnect_at(), std::nullopt);
  EXPECT_EQ(stream.latency(), 80u);
  EXPECT_EQ(stream.rate(), 44100u);
  EXPECT_FALSE(stream.has_origin());
  EXPECT_EQ(stream.origin(), 0u);
  EXPECT_EQ(stream.expected(), 0u);
  EXPECT_TRUE(stream.progress());
  EXPECT_FALSE(AudioStream(80, 44100, SessionConfig{}, false).progress());
}

// These times are only stored and handed back, and nullopt clears a planned reconnect.
TEST(AudioStream, LoopStateIsKept) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  const auto at = std::chrono::steady_clock::time_point(std::chrono::seconds(99));
  stream.note_message(at);
  stream.set_reconnect_at(at + std::chrono::milliseconds(500));
  EXPECT_EQ(stream.last_message(), at);
  EXPECT_EQ(stream.reconnect_at(), at + std::chrono::milliseconds(500));
  stream.set_reconnect_at(std::nullopt);
  EXPECT_EQ(stream.reconnect_at(), std::nullopt);
}

// The chunk has exactly 1280 samples, the least that makes a message due, so a single call sends
// it.
TEST(AudioStream, MessagesCarrySigned16BitLittleEndianSamples) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  AudioChunk chunk{0, std::vector<std::int16_t>(1280, 0)};
  // The values show byte order and sign: 0x1234 goes out as 34 12, -2 (0xFFFE) as FE FF, the
  // minimum (0x8000) as 00 80 and the maximum (0x7FFF) as FF 7F.
  chunk.samples[0] = 0x1234;
  chunk.samples[1] = -2;
  chunk.samples[2] = std::numeric_limits<std::int16_t>::min();
  chunk.samples[3] = std::numeric_limits<std::int16_t>::max();
  chunk.samples[1279] = 0x0102;
  SentMessages sent;
  boost::asio::io_context io;
  ASSERT_TRUE(run_on(io, stream.send_chunk(chunk, RecordingSender{&sent})).has_value());
  ASSERT_EQ(sent.messages.size(), 1u);
  const std::vector<std::byte>& bytes = sent.messages[0];
  ASSERT_EQ(bytes.size(), 2560u) << "no header, two bytes a sample";
  const std::vector<std::byte> head(bytes.begin(), bytes.begin() + 8);
  EXPECT_EQ(head, (std::vector<std::byte>{std::byte{0x34}, std::byte{0x12}, std::byte{0xFE},
                                          std::byte{0xFF}, std::byte{0x00}, std::byte{0x80},
                                          std::byte{0xFF}, std::byte{0x7F}}));
  // Sample 1279 occupies bytes 2558 and 2559, low byte first.
  EXPECT_EQ(bytes[2558], std::byte{0x02});
  EXPECT_EQ(bytes[2559], std::byte{0x01});
}

// A chunk joins the stream before the send is tried, so a failed send still moves the expected
// position to 1280. The caller goes on with the next chunk and must not offer the failed one
// again: the following message carries 1280 + 320 = 1600 samples.
TEST(AudioStream, FailedSendKeepsThePendingSamplesForTheNextMessage) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  SentMessages sent;
  // Makes one send fail; the next one succeeds.
  sent.fail_next = SendFailed{"send timeout"};
  boost::asio::io_context io;

  const auto failed = run_on(io, stream.send_chunk(chunk_at(0, 1280), RecordingSender{&sent}));
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(failed.error().is_gap());
  EXPECT_EQ(std::get<SendFailed>(failed.error().cause), SendFailed{"send timeout"});
  EXPECT_EQ(to_string(failed.error()), "send timeout");
  EXPECT_EQ(stream.pending_samples(), 1280u);
  EXPECT_EQ(stream.expected(), 1280u);

  ASSERT_TRUE(
      run_on(io, stream.send_chunk(chunk_at(1280, 320), RecordingSender{&sent})).has_value());
  ASSERT_EQ(sent.messages.size(), 1u);
  std::vector<std::int16_t> wanted;
  for (std::uint64_t p = 0; p < 1600; ++p) wanted.push_back(sample_at(p));
  EXPECT_EQ(decode(sent.messages[0]), wanted);
  EXPECT_EQ(stream.pending_samples(), 0u);
}

// Where the sample that completes the next message lies: the audio thread rings for the chunk
// that reaches it and for none before it.
TEST(AudioStream, TheNextMessageEndsWhereItsLastSampleWillLie) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  SentMessages sent;
  boost::asio::io_context io;
  EXPECT_EQ(stream.next_message_end(), std::nullopt);  // no origin yet

  struct Step {
    std::uint64_t position;
    std::size_t samples;
    std::optional<std::uint64_t> end;
  };
  const Step steps[] = {
      {48000, 320, 48000 + 1280},  // the origin, a quarter of a message
      {48320, 480, 48000 + 1280},
      {49000, 100, 48000 + 1280},  // a hole filled with silence counts towards the message
      {49100, 180, 49280 + 1280},  // exactly complete: sent
      {49280, 479, 49280 + 1280},
      {49759, 1281, 51040 + 1280},  // more than one message's worth goes out as one
      {40000, 320, 51040 + 1280},   // ignored, wholly before the stream's end
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(run_on(
        io, stream.send_chunk(chunk_at(step.position, step.samples), RecordingSender{&sent})));
    EXPECT_EQ(stream.next_message_end(), step.end) << "after the chunk at " << step.position;
  }

  // A message due but not sent (its send failed): the next chunk is wanted at once.
  sent.fail_next = SendFailed{"send timeout"};
  ASSERT_FALSE(run_on(io, stream.send_chunk(chunk_at(51040, 1280), RecordingSender{&sent})));
  EXPECT_EQ(stream.next_message_end(), std::nullopt);
}

// The failed first send leaves 1280 samples pending and a message due. A chunk that adds nothing
// still does not trigger a retry; only a chunk that extends the stream does.
TEST(AudioStream, AChunkAlreadyInTheStreamSendsNothingEvenWithAMessageDue) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  SentMessages sent;
  sent.fail_next = SendFailed{"send timeout"};
  boost::asio::io_context io;
  ASSERT_FALSE(run_on(io, stream.send_chunk(chunk_at(0, 1280), RecordingSender{&sent})));
  ASSERT_TRUE(stream.message_due());

  const auto old = run_on(io, stream.send_chunk(chunk_at(320, 320), RecordingSender{&sent}));
  ASSERT_TRUE(old.has_value());
  EXPECT_TRUE(sent.messages.empty());
  EXPECT_EQ(stream.pending_samples(), 1280u);
  EXPECT_EQ(stream.take_chunk(chunk_at(0, 1280)), AudioStream::Taken::Ignored);
  // Position 1280 is the first one not yet in the stream, so even a single sample counts as new.
  EXPECT_EQ(stream.take_chunk(chunk_at(1280, 1)), AudioStream::Taken::Appended);
}

// An asio awaitable does not run until it is awaited, and by then both the chunk and the sender
// temporary are gone. send_chunk therefore has to take what it needs from them before it returns,
// not in the coroutine body. The stream itself must still outlive the awaitable.
TEST(AudioStream, ChunkNeedNotOutliveTheCall) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  SentMessages sent;
  auto send = [&] {
    const AudioChunk chunk = chunk_at(700, 1280);
    return stream.send_chunk(chunk, RecordingSender{&sent});
  }();
  boost::asio::io_context io;
  ASSERT_TRUE(run_on(io, std::move(send)).has_value());
  ASSERT_EQ(sent.messages.size(), 1u);
  EXPECT_EQ(decode(sent.messages[0]).front(), sample_at(700));
  EXPECT_EQ(decode(sent.messages[0]).back(), sample_at(700 + 1279));
}

// A chunk error prints as its cause alone, with no prefix, and to_string and fmt give the same
// text.
TEST(AudioStream, ErrorTexts) {
  using Error = SendChunkError<SendFailed>;
  EXPECT_EQ(to_string(AudioGap{16001}), "audio gap of 16001 samples");
  EXPECT_EQ(fmt::format("{}", AudioGap{16001}), "audio gap of 16001 samples");
  EXPECT_EQ(to_string(Error{AudioGap{20000}}), "audio gap of 20000 samples");
  EXPECT_EQ(fmt::format("{}", Error{AudioGap{20000}}), "audio gap of 20000 samples");
  EXPECT_EQ(fmt::format("{}", Error{SendFailed{"connection closed"}}), "connection closed");
  EXPECT_TRUE(Error{AudioGap{1}}.is_gap());
}

// Runs the take, check, send and clear cycle by hand, without the coroutine, whose frame could
// allocate. Messages go out at 1919, 1281, 1440, 1919 and 1281 samples, which add up to the 7840
// offered.
TEST(AudioStream, SteadyStreamingDoesNotAllocate) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  std::vector<AudioChunk> chunks;
  std::uint64_t position = 0;
  // The largest pending run these leave is two messages' minimum.
  for (std::size_t size : {320u, 320u, 1279u, 1281u, 160u, 1280u, 640u, 1279u, 1281u}) {
    chunks.push_back(chunk_at(position, size));
    position += size;
  }
  std::size_t bytes_out = 0;
  // Counting starts after the chunks are built, so their own buffers are left out, while the
  // stream is already constructed.
  hushmark::testing::CountAllocations count;
  for (const AudioChunk& chunk : chunks) {
    ASSERT_TRUE(stream.take_chunk(chunk).has_value());
    if (stream.message_due()) {
      bytes_out += stream.message().size();
      // Empties the pending samples. Without this call they would stay due and be counted again on
      // the next pass.
      stream.message_sent();
    }
  }
  EXPECT_EQ(count.stop(), 0u);
  // Two bytes for each sample, sent or pending, so nothing was lost to keep the count at zero.
  EXPECT_EQ(bytes_out + stream.message().size(), position * 2);
}

// Origin 48000, latency 80, 48 kHz: (0.85 * 16000 + 48000 - 80) * 3, (1.65 * 16000 + 47920) * 3.
constexpr CensorSpan kSpanAfterOrigin{184560, 222960};

// A word cannot be placed without an origin. It must not be remembered as placed either, or the
// same word would be skipped once the origin is known.
TEST(AudioStream, WordsBeforeTheFirstChunkGiveNoSpansAndLeaveNoTrace) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  const std::vector<StreamWord> words{{1.0, 1.4, true}};
  EXPECT_TRUE(stream.spans_for_words(words).empty());
  ASSERT_TRUE(stream.take_chunk(chunk_at(48000, 320)).has_value());
  EXPECT_TRUE(stream.mapping()->sent_words.empty());
  EXPECT_EQ(stream.spans_for_words(words), std::vector<CensorSpan>{kSpanAfterOrigin});
  EXPECT_TRUE(stream.spans_for_words(words).empty()) << "placed once";
}

// The second word has its flag off and yields no span. Had it counted, its range would overlap the
// first and show up here.
TEST(AudioStream, SpansArePlacedFromTheStreamsFirstSample) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  ASSERT_TRUE(stream.take_chunk(chunk_at(48000, 320)).has_value());
  // Later chunks do not move the origin.
  ASSERT_TRUE(stream.take_chunk(chunk_at(48320, 320)).has_value());
  EXPECT_EQ(stream.spans_for_words(std::vector<StreamWord>{{1.0, 1.4, true}, {1.5, 1.6, false}}),
            std::vector<CensorSpan>{kSpanAfterOrigin});
}

// Trimming during the list would make the repeated first word look new and give 258 spans. The 193
// starts left match those from 10.0 to 40.0 (i = 64 to 256), the 30 seconds up to the newest.
TEST(AudioStream, ForgetsOldStartsOnlyAfterTheWholeList) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  ASSERT_TRUE(stream.take_chunk(chunk_at(0, 320)).has_value());
  std::vector<StreamWord> words;
  for (int i = 0; i <= 256; ++i) {
    // The step is 0.15625, exact in binary, so the starts carry no rounding error and run from 0
    // to 40.0.
    const double start = i * (40.0 / 256.0);
    words.push_back({start, start + 0.1, true});
  }
  words.push_back(words.front());  // a repeat inside the same list is still known
  EXPECT_EQ(stream.spans_for_words(words).size(), 257u);
  EXPECT_EQ(stream.mapping()->sent_words.size(), 193u);
  EXPECT_EQ(stream.spans_for_words(std::vector<StreamWord>{words.front()}).size(), 1u)
      << "a start forgotten after the list is placed again";
}

// Progress reported before the first chunk returns nullopt and is not stored for later.
TEST(AudioStream, ProgressIsConfirmedOnlyOnceTheStreamHasItsOrigin) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  EXPECT_EQ(stream.confirm_progress(1.0), std::nullopt);
  EXPECT_EQ(stream.confirmed(), std::nullopt);
  ASSERT_TRUE(stream.take_chunk(chunk_at(0, 320)).has_value());
  // (1.0 - 0.15) * 16000 - 80 = 13520 samples, x 3.
  EXPECT_EQ(stream.confirm_progress(1.0), 40560u);
  EXPECT_EQ(stream.confirmed(), 40560u);
  // (0.1 - 0.15) * 16000 - 80 is negative and is raised to 0. The confirmed position follows the
  // latest report, even backwards from 40560.
  EXPECT_EQ(stream.confirm_progress(0.1), 0u) << "before the stream's first frame";
  EXPECT_EQ(stream.confirmed(), 0u);
}

// At 0.15 seconds the time part cancels out, leaving the origin less the latency: 47920 samples,
// or 143760 frames at 48 kHz.
TEST(AudioStream, ProgressCountsFromTheOrigin) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  ASSERT_TRUE(stream.take_chunk(chunk_at(48000, 320)).has_value());
  EXPECT_EQ(stream.confirm_progress(0.15), (48000u - 80u) * 3u);
}

}  // namespace
}  // namespace hushmark::client
