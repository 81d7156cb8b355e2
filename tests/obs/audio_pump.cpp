#include "tests/obs/audio_pump.hpp"

#include <chrono>
#include <utility>

#include <util/platform.h>

namespace hushmark::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 480;  // 10 ms

}  // namespace

AudioPump::AudioPump(std::vector<obs_source_t*> sources) : sources_(std::move(sources)) {
  thread_ = std::thread([this] { run(); });
}

AudioPump::~AudioPump() {
  stop();
}

void AudioPump::stop() {
  stop_.store(true);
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
    for (obs_source_t* source : sources_) {
      obs_source_audio audio{};
      audio.data[0] = reinterpret_cast<const std::uint8_t*>(left.data());
      audio.data[1] = reinterpret_cast<const std::uint8_t*>(right.data());
      audio.frames = kFrames;
      audio.speakers = SPEAKERS_STEREO;
      audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
      audio.samples_per_sec = kRate;
      audio.timestamp = timestamp;
      obs_source_output_audio(source, &audio);
    }
    buffers_.fetch_add(1);
    timestamp += std::uint64_t{kFrames} * 1'000'000'000 / kRate;
    next += 10ms;
    std::this_thread::sleep_until(next);
  }
}

}  // namespace hushmark::testing
