// Cost of a connection's stream bookkeeping: a 10 ms chunk (160 samples at 16 kHz) taken into
// the stream with its message built every eighth chunk, against one plain copy of the same
// samples; and the spans of one word list.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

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

}  // namespace

BENCHMARK_MAIN();
