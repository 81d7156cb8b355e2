// Cost of one OBS buffer through the censor engine (48 kHz stereo, 1024 frames, 2.5 s delay)
// against a plain copy of the same planes into rings of the same size.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "dsp/censor.hpp"

namespace {

constexpr std::size_t kChannels = 2;
constexpr std::size_t kFrames = 1024;
constexpr std::uint64_t kDelay = 120'000;
constexpr std::uint32_t kRate = 48'000;

struct Planes {
  Planes() : data(kChannels, std::vector<float>(kFrames)) {
    for (std::size_t c = 0; c < kChannels; ++c) {
      for (std::size_t i = 0; i < kFrames; ++i) {
        data[c][i] = 0.5f * std::sin(0.01f * static_cast<float>(i + 37 * c));
      }
      views.emplace_back(data[c]);
    }
  }
  std::vector<std::vector<float>> data;
  std::vector<std::span<float>> views;
};

enum class Load { Plain, Beep, Mute, Hold, BeepAndHold };

void run_censor(benchmark::State& state, Load load) {
  Planes planes;
  hushmark::dsp::Censor censor(kChannels, kDelay, kRate, load == Load::Mute, 0);
  if (load == Load::Beep || load == Load::Mute || load == Load::BeepAndHold) {
    censor.add_interval(0, UINT64_MAX / 2);  // covers every buffer
  }
  const bool hold = load == Load::Hold || load == Load::BeepAndHold;
  // Past the first delay so that every buffer is a full window.
  while (censor.position() < kDelay + kFrames) censor.process(planes.views);

  std::uint64_t faded = 0;
  for (auto _ : state) {
    // Kept just ahead of the output: every frame of every buffer is faded.
    if (hold) censor.hold = censor.position() - kDelay + 100;
    faded += censor.process(planes.views);
    benchmark::DoNotOptimize(planes.data[0].data());
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(faded);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

// The yardstick: each plane copied once into a ring as long as the delay.
void BM_PlainCopy(benchmark::State& state) {
  Planes planes;
  std::vector<std::vector<float>> rings(kChannels, std::vector<float>(kDelay));
  std::size_t pos = 0;
  for (auto _ : state) {
    for (std::size_t c = 0; c < kChannels; ++c) {
      const std::size_t first = std::min<std::size_t>(kFrames, kDelay - pos);
      std::memcpy(rings[c].data() + pos, planes.data[c].data(), first * sizeof(float));
      std::memcpy(rings[c].data(), planes.data[c].data() + first,
                  (kFrames - first) * sizeof(float));
    }
    pos = (pos + kFrames) % kDelay;
    benchmark::DoNotOptimize(rings[0].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

void BM_CensorNoInterval(benchmark::State& state) {
  run_censor(state, Load::Plain);
}
void BM_CensorBeep(benchmark::State& state) {
  run_censor(state, Load::Beep);
}
void BM_CensorMute(benchmark::State& state) {
  run_censor(state, Load::Mute);
}
void BM_CensorHold(benchmark::State& state) {
  run_censor(state, Load::Hold);
}
void BM_CensorBeepAndHold(benchmark::State& state) {
  run_censor(state, Load::BeepAndHold);
}

}  // namespace

BENCHMARK(BM_PlainCopy);
BENCHMARK(BM_CensorNoInterval);
BENCHMARK(BM_CensorBeep);
BENCHMARK(BM_CensorMute);
BENCHMARK(BM_CensorHold);
BENCHMARK(BM_CensorBeepAndHold);

BENCHMARK_MAIN();
