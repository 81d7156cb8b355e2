// A connection's audio stream sending through a live connection to the loopback service: what
// arrives is the stream itself (little-endian samples, holes filled with zeros) in binary
// messages of at least 80 ms, and a service that stops reading makes the send run out of time
// with the samples kept.

#include "client/connection/live_audio_sender.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/session/stream/audio_stream.hpp"
#include "tests/client/connection/live_connection_test_support.hpp"
#include "tests/client/session/stream/stream_test_support.hpp"

namespace hushmark::client {
namespace {

using namespace live_testing;
using testing::chunk_at;
using testing::decode;
using testing::sample_at;
using ChunkResult = std::expected<void, SendChunkError<LiveConnectError>>;

// The binary messages a service received, in order.
std::vector<std::string> binary_messages(const FakeLiveService& service) {
  std::vector<std::string> out;
  const auto connections = service.connections();
  for (const auto& frame : connections.at(0).frames)
    if (frame.kind == LiveFrameKind::Binary) out.push_back(frame.payload);
  return out;
}

std::vector<std::int16_t> samples_of(const std::string& payload) {
  return decode(std::as_bytes(std::span(payload.data(), payload.size())));
}

class LiveAudioSenderTest : public LiveConnectionTest {
 protected:
  ChunkResult send(AudioStream& stream, LiveConnection& connection, AudioChunk chunk) {
    auto task = [](AudioStream* s, LiveConnection* c,
                   AudioChunk k) -> asio::awaitable<std::optional<ChunkResult>> {
      co_return co_await s->send_chunk(k, live_audio_sender(*c));
    };
    return *run(task(&stream, &connection, std::move(chunk)));
  }
};

TEST_F(LiveAudioSenderTest, TheServiceReceivesTheStreamInMessagesOfAtLeast80Ms) {
  auto service = start(answering(std::string(kOk)));
  ASSERT_TRUE(service);
  auto r = connect(service->url());
  ASSERT_TRUE(r) << error_text(r);
  AudioStream stream(80, 48000, SessionConfig{}, r->progress);

  // 10 ms chunks as the audio path offers them: 16 make two messages of 1280 samples.
  std::vector<std::int16_t> wanted;
  std::uint64_t at = 32000;
  for (int i = 0; i < 16; ++i, at += 160) {
    ASSERT_TRUE(send(stream, r->connection, chunk_at(at, 160)));
    for (std::uint64_t k = 0; k < 160; ++k) wanted.push_back(sample_at(at + k));
  }
  // A 30 ms hole, filled with silence, then chunks until the next message is due: 480 zeros
  // and five chunks make 1280.
  at += 480;
  wanted.insert(wanted.end(), 480, 0);
  for (int i = 0; i < 5; ++i, at += 160) {
    ASSERT_TRUE(send(stream, r->connection, chunk_at(at, 160)));
    for (std::uint64_t k = 0; k < 160; ++k) wanted.push_back(sample_at(at + k));
  }
  // A chunk that overlaps the stream's end adds only its new part; it stays pending.
  ASSERT_TRUE(send(stream, r->connection, chunk_at(at - 60, 160)));
  EXPECT_EQ(stream.pending_samples(), 100u);

  ASSERT_TRUE(service->wait_for_frames(0, 4, kAmple));
  const auto messages = binary_messages(*service);
  ASSERT_EQ(messages.size(), 3u);
  std::vector<std::int16_t> received;
  for (const auto& payload : messages) {
    EXPECT_GE(payload.size(), AudioStream::kMessageSamples * 2);
    EXPECT_EQ(payload.size() % 2, 0u);
    const auto samples = samples_of(payload);
    received.insert(received.end(), samples.begin(), samples.end());
  }
  EXPECT_EQ(received, wanted);
  EXPECT_EQ(stream.origin(), 32000u);
  EXPECT_EQ(stream.expected(), at + 100);
}

TEST_F(LiveAudioSenderTest, AStalledServiceRunsTheSendOutOfTimeAndTheSamplesStayPending) {
  auto service = start(answering(std::string(kOk), {LiveAction::stop_reading()}));
  ASSERT_TRUE(service);
  // The auth message goes out under the same send limit: not as short as a limit under test.
  auto r =
      connect(service->url(), {.connect = kAmple, .send = 2s, .answer = kAmple, .close = kAmple});
  ASSERT_TRUE(r) << error_text(r);
  AudioStream stream(80, 48000, SessionConfig{}, r->progress);

  // Large chunks (one message each) fill the socket buffers quickly.
  constexpr std::size_t kChunk = 1 << 18;
  std::uint64_t at = 0;
  std::optional<ChunkResult> failed;
  for (int i = 0; i < 512 && !failed; ++i, at += kChunk) {
    auto sent = send(stream, r->connection, chunk_at(at, kChunk));
    if (!sent)
      failed = sent;
    else
      ASSERT_EQ(stream.pending_samples(), 0u);
  }
  ASSERT_TRUE(failed) << "every send finished";
  ASSERT_FALSE((*failed).error().is_gap());
  EXPECT_EQ(to_string((*failed).error()), "network: send timeout");
  EXPECT_TRUE(r->connection.broken());

  // The chunk that could not go is still pending, sample for sample.
  const std::uint64_t failed_at = at - kChunk;
  ASSERT_EQ(stream.pending_samples(), kChunk);
  const auto pending = decode(stream.message());
  bool same = true;
  for (std::size_t k = 0; k < kChunk && same; ++k) same = pending[k] == sample_at(failed_at + k);
  EXPECT_TRUE(same);

  // The connection is not written again, and the next chunk only adds to what is pending.
  auto again = send(stream, r->connection, chunk_at(at, 160));
  ASSERT_FALSE(again);
  EXPECT_EQ(to_string(again.error()), "network: send timeout");
  EXPECT_EQ(stream.pending_samples(), kChunk + 160);
}

}  // namespace
}  // namespace hushmark::client
