// Cost of a connection's stream bookkeeping: a 10 ms chunk (160 samples at 16 kHz) taken into
// the stream with its message built every eighth chunk, against one plain copy of the same
// samples; the spans of one word list; and a words message as it arrives, read and mapped to its
// event and spans.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "client/connection/live_event.hpp"
#include "client/session/stream/audio_stream.hpp"
#include "client/session/stream/stream_word.hpp"

namespace {

using hushmark::client::AudioChunk;
using hushmark::client::AudioStream;
using hushmark::client::SessionConfig;
using hushmark::client::StreamWord;

constexpr std::size_t kChunkSamples = 160;

AudioChunk chunk_at(std::uint64_t position) {
  AudioChunk chunk{position, std::vector<std::int16_t>(kChunkSamples)};
  for (std::size_t i = 0; i < kChunkSamples; ++i)
    chunk.samples[i] = static_cast<std::int16_t>((position + i) * 7);
  return chunk;
}

// Chunk after chunk, each at the position the stream expects; a message is due every eighth.
void BM_TakeChunk(benchmark::State& state) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  AudioChunk chunk = chunk_at(0);
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (!stream.take_chunk(chunk)) state.SkipWithError("audio gap");
    if (stream.message_due()) {
      const auto message = stream.message();
      benchmark::DoNotOptimize(message.data());
      bytes += message.size();
      stream.message_sent();
    }
    chunk.position += kChunkSamples;
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kChunkSamples));
}
BENCHMARK(BM_TakeChunk);

// The yardstick: the chunk's samples copied once into a buffer of the message's size.
void BM_PlainCopy(benchmark::State& state) {
  const AudioChunk chunk = chunk_at(0);
  std::vector<std::byte> buffer(AudioStream::kPendingCapacity * 2);
  std::size_t at = 0;
  for (auto _ : state) {
    std::memcpy(buffer.data() + at, chunk.samples.data(), kChunkSamples * 2);
    at = (at + kChunkSamples * 2) % (AudioStream::kMessageSamples * 2);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kChunkSamples));
}
BENCHMARK(BM_PlainCopy);

// A list of eight words, half of them profane, each list 2 s later than the one before, so
// that old starts are forgotten again and again as on a long connection.
void BM_SpansForWords(benchmark::State& state) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  if (!stream.take_chunk(chunk_at(0))) state.SkipWithError("audio gap");
  std::vector<StreamWord> words(8);
  double offset = 0.0;
  std::size_t spans = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      const double start = offset + 0.25 * static_cast<double>(i);
      words[i] = StreamWord{start, start + 0.2, i % 2 == 0};
    }
    spans += stream.spans_for_words(words).size();
    offset += 2.0;
  }
  benchmark::DoNotOptimize(spans);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words.size()));
}
BENCHMARK(BM_SpansForWords);

// The same eight words as they come from the service: the text read strictly, mapped to its
// event, and its spans placed. The messages are made beforehand, each 2 s later than the last.
void BM_SpanMessageToSpans(benchmark::State& state) {
  AudioStream stream(80, 48000, SessionConfig{}, true);
  if (!stream.take_chunk(chunk_at(0))) state.SkipWithError("audio gap");
  std::vector<std::string> messages(512);
  for (std::size_t m = 0; m < messages.size(); ++m) {
    std::string words;
    for (std::size_t i = 0; i < 8; ++i) {
      const double start = 2.0 * static_cast<double>(m) + 0.25 * static_cast<double>(i);
      words += fmt::format(R"({}{{"text":"w{}","start_sec":{},"end_sec":{},"profane":{}}})",
                           i == 0 ? "" : ",", i, start, start + 0.2, i % 2 == 0);
    }
    messages[m] = fmt::format(R"({{"type":"words","words":[{}]}})", words);
  }
  std::size_t next = 0, spans = 0, bytes = 0;
  for (auto _ : state) {
    const std::string& text = messages[next];
    next = (next + 1) % messages.size();
    auto event = hushmark::client::map_server_message(text);
    auto* words = event ? std::get_if<hushmark::client::LiveEvent::Words>(&event->event) : nullptr;
    if (words == nullptr) {
      state.SkipWithError("not a words message");
      break;
    }
    spans += stream.spans_for_words(words->words).size();
    bytes += text.size();
  }
  benchmark::DoNotOptimize(spans);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SpanMessageToSpans);

}  // namespace

BENCHMARK_MAIN();
