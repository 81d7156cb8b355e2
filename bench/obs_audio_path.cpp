// The audio path's work on one OBS buffer (48 kHz stereo, 1024 frames, 2.5 s delay) after the
// calls into OBS: settings queue, mute handling, resampling and the offer to the session,
// spans, hold and the censor engine. One buffer is 21.33 ms of audio; `rt_pct` is the cost of
// one buffer as a percentage of that.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "src/filter/audio/audio_path_factory.hpp"
#include "src/filter/audio/filter_audio.hpp"

namespace {

using namespace hushmark;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 1024;
constexpr std::uint64_t kDelay = 120000;
constexpr double kBufferSeconds = static_cast<double>(kFrames) / kRate;

// words: a 0.5 s span every `word_every` buffers; hold: the session's confirmed position
// running one second ahead of the output (checked every buffer, never reached).
void run(benchmark::State& state, int word_every, bool hold_ahead) {
  auto made = obs::make_audio_path(kRate, obs::AudioConfig{kDelay, kRate, false});
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  obs::AudioPathParts& b = *made;
  std::vector<float> left(kFrames), right(kFrames);
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    left[i] = 0.25f * static_cast<float>(i % 97) / 97.0f;
    right[i] = -left[i];
  }
  std::vector<float> in_left = left, in_right = right;
  obs_audio_data audio{};
  std::uint64_t timestamp = 1'000'000'000;
  std::uint64_t frames = 0;
  std::int64_t buffer = 0;
  // Fill the delay line first so the steady state is measured.
  auto one = [&] {
    std::copy(in_left.begin(), in_left.end(), left.begin());
    std::copy(in_right.begin(), in_right.end(), right.begin());
    audio.data[0] = reinterpret_cast<std::uint8_t*>(left.data());
    audio.data[1] = reinterpret_cast<std::uint8_t*>(right.data());
    audio.frames = kFrames;
    audio.timestamp = timestamp;
    if (word_every > 0 && buffer % word_every == 0)
      (void)b.session.spans.try_send({frames + 24000, frames + 48000});
    if (hold_ahead) b.session.hold->store(static_cast<std::int64_t>(frames - kDelay + kRate));
    obs::process_audio_buffer(*b.path, audio, false);
    // The session's side: take what was offered so the channel never fills.
    while (auto chunk = b.session.chunks.try_receive())
      benchmark::DoNotOptimize(chunk->samples.data());
    timestamp += static_cast<std::uint64_t>(kFrames) * 1'000'000'000ull / kRate;
    frames += kFrames;
    ++buffer;
  };
  for (int i = 0; i < 200; ++i) one();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    one();
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0)
    state.counters["rt_pct"] =
        100.0 * elapsed.count() / static_cast<double>(state.iterations()) / kBufferSeconds;
}

void BM_AudioPathPlain(benchmark::State& state) {
  run(state, 0, false);
}
void BM_AudioPathWordsAndHold(benchmark::State& state) {
  run(state, 20, true);
}
void BM_AudioPathAlwaysBeeping(benchmark::State& state) {
  run(state, 1, true);
}

}  // namespace

BENCHMARK(BM_AudioPathPlain);
BENCHMARK(BM_AudioPathWordsAndHold);
BENCHMARK(BM_AudioPathAlwaysBeeping);
BENCHMARK_MAIN();
