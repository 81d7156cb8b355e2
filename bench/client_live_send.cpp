// The audio send path end to end: a 10 ms chunk (160 samples at 16 kHz, as the audio path
// offers them) through AudioStream::send_chunk and send_with_timeout to its bytes written on a
// loopback WebSocket connection, a message every eighth chunk. A plain Beast server on its own
// thread authenticates the connection and then only reads, counting what arrives.
//
// Two senders: the stream's buffer handed to the WebSocket layer as it is (live_audio_sender,
// the session's path), and a copy of it into an owned message first (the path before it, for
// comparison). The counters give the bytes copied per audio sample: ours (the chunk into the
// stream's wire-form buffer, plus the sender's copy if any) and, apart, Beast's masking pass,
// which the protocol requires of every client frame (every payload byte the server read);
// and the share of messages whose sender was handed the stream's own buffer.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "client/connection/live_audio_sender.hpp"
#include "client/connection/live_connection.hpp"
#include "client/session/stream/audio_stream.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using hushmark::client::AudioChunk;
using hushmark::client::AudioStream;
using hushmark::client::LiveConnectError;
using hushmark::client::LiveConnection;
using hushmark::client::OutgoingMessage;

constexpr std::size_t kChunkSamples = 160;

// Accepts one WebSocket connection, answers its authentication and reads until it goes.
class ReadingServer {
 public:
  ReadingServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
  }
  ~ReadingServer() {
    // A connection that never came: one that goes at once ends the wait for it.
    if (!accepted_.load()) {
      beast::error_code ignored;
      tcp::socket nudge(io_);
      nudge.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ignored);
    }
    thread_.join();
  }

  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/live"; }
  std::uint64_t payload_bytes() const { return payload_bytes_.load(); }
  std::uint64_t messages() const { return messages_.load(); }

 private:
  void serve() {
    beast::error_code error;
    websocket::stream<tcp::socket> ws(acceptor_.accept(error));
    accepted_.store(true);
    if (error) return;
    ws.accept(error);
    if (error) return;
    beast::flat_buffer buffer;
    ws.read(buffer, error);
    if (error) return;
    buffer.consume(buffer.size());
    ws.text(true);
    ws.write(asio::buffer(std::string_view(R"({"type":"auth_ok","tier":"pro"})")), error);
    while (!error) {
      const std::size_t n = ws.read(buffer, error);
      if (error) break;
      payload_bytes_ += n;
      ++messages_;
      buffer.consume(buffer.size());
    }
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::atomic<std::uint64_t> payload_bytes_{0};
  std::atomic<std::uint64_t> messages_{0};
  std::atomic<bool> accepted_{false};
  std::thread thread_;
};

// Runs a task on an I/O context driven by this thread, so that the whole client side (the
// session's coroutine, the strand, Beast) runs where the benchmark measures.
template <class T>
T drive(asio::io_context& io, asio::awaitable<T> task) {
  auto done = asio::co_spawn(io, std::move(task), asio::use_future);
  while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) io.run_one();
  return done.get();
}

using Authorized = std::expected<hushmark::client::LiveAuthorized, LiveConnectError>;

// Wrapped so that the future gets a value it can default-construct.
asio::awaitable<std::optional<Authorized>> connect(std::string url) {
  hushmark::client::AuthMessage auth;
  hushmark::client::LiveConnectionLimits limits;
  co_return co_await hushmark::client::connect_and_auth(std::move(url), std::move(auth), limits);
}

struct Counts {
  const AudioStream* stream = nullptr;
  std::uint64_t handed = 0;      // payload bytes handed to the WebSocket layer
  std::uint64_t copied = 0;      // bytes the sender copied on the way
  std::uint64_t own_buffer = 0;  // messages handed the stream's own buffer, not a copy of it
  std::uint64_t messages = 0;
  void count(std::span<const std::byte> payload) {
    handed += payload.size();
    ++messages;
    if (payload.data() == stream->message().data()) ++own_buffer;
  }
};

// The session's path: the stream's bytes as they are.
struct Borrowing {
  LiveConnection* connection;
  Counts* counts;
  asio::awaitable<std::expected<void, LiveConnectError>> operator()(
      std::span<const std::byte> payload) const {
    counts->count(payload);
    return hushmark::client::live_audio_sender(*connection)(payload);
  }
};

// The path before it: the bytes copied into a message of their own.
struct Copying {
  LiveConnection* connection;
  Counts* counts;
  asio::awaitable<std::expected<void, LiveConnectError>> operator()(
      std::span<const std::byte> payload) const {
    counts->count(payload);
    std::string owned(reinterpret_cast<const char*>(payload.data()), payload.size());
    counts->copied += owned.size();
    return send_with_timeout(*connection, OutgoingMessage::binary(std::move(owned)));
  }
};

template <class Sender>
asio::awaitable<bool> stream_chunks(benchmark::State* state, AudioStream* stream, Sender send) {
  AudioChunk chunk{0, std::vector<std::int16_t>(kChunkSamples)};
  for (std::size_t i = 0; i < kChunkSamples; ++i)
    chunk.samples[i] = static_cast<std::int16_t>(i * 97);
  for (auto _ : *state) {
    auto sent = co_await stream->send_chunk(chunk, send);
    if (!sent) co_return false;
    chunk.position += kChunkSamples;
  }
  co_return true;
}

template <class Sender>
void send_path(benchmark::State& state) {
  ReadingServer server;
  asio::io_context io;
  auto authorized = *drive(io, connect(server.url()));
  if (!authorized) {
    state.SkipWithError(to_string(authorized.error()).c_str());
    return;
  }
  AudioStream stream(80, 48000, {}, false);
  Counts counts{&stream};
  const bool ok =
      drive(io, stream_chunks(&state, &stream, Sender{&authorized->connection, &counts}));
  if (!ok) state.SkipWithError("a send failed");

  const auto samples = static_cast<double>(state.iterations() * kChunkSamples);
  // Until the server has read what was written (the sends end once the bytes are in the socket).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.messages() < counts.messages && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double appended =
      static_cast<double>(counts.handed) + static_cast<double>(stream.pending_samples() * 2);
  state.counters["ours_B_per_sample"] = (appended + static_cast<double>(counts.copied)) / samples;
  state.counters["mask_B_per_sample"] = static_cast<double>(server.payload_bytes()) / samples;
  state.counters["stream_buffer_share"] =
      counts.messages == 0
          ? 0.0
          : static_cast<double>(counts.own_buffer) / static_cast<double>(counts.messages);
  state.counters["messages"] = static_cast<double>(counts.messages);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kChunkSamples));
  state.SetBytesProcessed(static_cast<std::int64_t>(counts.handed));
  { auto released = std::move(authorized->connection); }
  io.poll();  // the cut runs on the connection's strand
}

void BM_LiveSendBorrowed(benchmark::State& state) {
  send_path<Borrowing>(state);
}
BENCHMARK(BM_LiveSendBorrowed)->UseRealTime();

void BM_LiveSendCopied(benchmark::State& state) {
  send_path<Copying>(state);
}
BENCHMARK(BM_LiveSendCopied)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
