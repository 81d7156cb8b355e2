#pragma once
// What a filter's audio callback works on: its audio state, and the record that ties it to the
// filter source and the parent slot.

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include <obs.h>

#include "client/core/channel.hpp"
#include "client/core/doorbell.hpp"
#include "client/session/audio_types.hpp"
#include "dsp/censor.hpp"
#include "dsp/resampler.hpp"
#include "src/filter/audio/audio_config.hpp"
#include "src/filter/audio/parent_slot.hpp"

namespace hushmark::obs {

inline constexpr std::size_t kAudioChannelCapacity = 2048;  // chunks to the session
inline constexpr std::size_t kSpanChannelCapacity = 256;    // spans from the session
// Settings changes are rare and each must reach the audio thread: their queue has no limit.
inline constexpr std::size_t kConfigQueueCapacity = SIZE_MAX;

// Turns one buffer's planes into samples for the session. A filter always runs its resampler
// (resample_with_resampler); the buffers OBS hands over never make that fail, so the module's
// tests put a step here that fails or throws the way a broken converter would.
using ResampleStep = std::move_only_function<std::expected<void, dsp::ResamplerError>(
    dsp::Resampler&, std::span<const std::span<const float>>, std::vector<std::int16_t>&)>;

inline ResampleStep resample_with_resampler() {
  return [](dsp::Resampler& resampler, std::span<const std::span<const float>> planes,
            std::vector<std::int16_t>& out) { return resampler.process(planes, out); };
}

// Guarded by the filter's audio lock; only the audio callback touches it.
struct AudioState {
  std::optional<std::uint64_t> expected_ts;  // ns; none until the first buffer with audio
  std::uint64_t rate = 0;                    // the OBS rate read when the filter was created
  client::Receiver<client::CensorSpan> span_rx;
  client::Receiver<AudioConfig> config_rx;
  dsp::Resampler resampler;
  ResampleStep resample = resample_with_resampler();
  std::optional<dsp::Censor> censor;  // none until the first buffer with audio
  AudioConfig config;                 // last applied
  client::Sender<client::AudioChunk> chunk_tx;
  // Rung after a chunk that reaches the session's threshold, so the session wakes without the
  // audio thread posting to it.
  std::shared_ptr<client::Doorbell> chunk_bell;
  client::SharedBellThreshold bell_threshold;
  client::SharedHoldPosition hold_position;
  client::SharedCounter faded_frames;
  client::SharedCounter gap_count;
  std::uint64_t stream_after_mute = 0;  // frames still to send to the session while muted
  bool resampler_stopped = false;
};

// The parts of a filter that its audio callback uses.
struct AudioPath {
  obs_source_t* source = nullptr;  // the filter's own source; OBS keeps it alive
  SharedParentSlot parent;
  std::mutex audio_lock;
  AudioState audio;
};

}  // namespace hushmark::obs
