/*
 * One worker thread synthesises a stereo ramp and hands each source the same samples and
 * timestamp, until stop() raises a flag, read once per round, and joins it.
 */
#include "tests/obs/audio_pump.hpp"

#include <chrono>
#include <utility>

#include <util/platform.h>

#include "tests/obs/test_inputs.hpp"

namespace hushmark::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 480;  // 10 ms

}  // namespace

// No reference is taken here, so the sources must stay valid until stop() returns.
AudioPump::AudioPump(std::vector<obs_source_t*> sources) : sources_(std::move(sources)) {
  thread_ = std::thread([this] { run(); });
}

AudioPump::~AudioPump() {
  stop();
}

void AudioPump::stop() {
  stop_.store(true);
  // After an explicit stop() the destructor finds nothing joinable and skips the second join.
  if (thread_.joinable()) thread_.join();
}

void AudioPump::run() {
  std::vector<float> left(kFrames), right(kFrames);
  std::uint64_t timestamp = os_gettime_ns();
  auto next = std::chrono::steady_clock::now();
  std::uint64_t frame = 0;
  while (!stop_.load()) {
    for (std::uint32_t i = 0; i < kFrames; ++i) {
      left[i] = 0.25f * static_cast<float>((frame + i) % 97) / 97.0f;
      right[i] = -left[i];
    }
    frame += kFrames;
    const float* const planes[] = {left.data(), right.data()};
    for (obs_source_t* source : sources_)
      output_float_planes(source, planes, kFrames, kRate, timestamp);
    buffers_.fetch_add(1);
    // 480 * 1'000'000'000 / 48000 is exactly 10'000'000 ns, so no rounding error builds up.
    timestamp += std::uint64_t{kFrames} * 1'000'000'000 / kRate;
    next += 10ms;
    // The deadline is absolute: a late round shortens the next sleep.
    std::this_thread::sleep_until(next);
  }
}

}  // namespace hushmark::testing
