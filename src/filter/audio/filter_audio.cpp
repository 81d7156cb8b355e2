/*
 * Takes an OBS buffer through the filter on the audio callback: filter_audio looks at the parent,
 * then process_audio_buffer takes the audio lock and does the rest. The input is resampled and
 * offered to the session before the censor rewrites the same planes in place. Spans from the
 * session and new settings come in through channels that are polled, never waited on, and are
 * applied before the censor runs.
 */
#include "src/filter/audio/filter_audio.hpp"

#include <algorithm>
#include <array>
#include <ratio>
#include <span>
#include <vector>

#include "client/core/log.hpp"
#include "client/session/offer_chunk.hpp"
#include "dsp/rounding.hpp"
#include "src/lib/guard.hpp"

namespace hushmark::obs {
namespace {

constexpr const char* kTarget = "obs_hushmark::filter::audio";
// As many planes as an OBS buffer can carry.
constexpr std::size_t kMaxPlanes = MAX_AV_PLANES;
constexpr std::uint64_t kNanosecondsPerSecond = std::nano::den;

// Notes the parent on the first buffer that has one and tells whether it is muted.
bool note_parent(AudioPath& path) {
  obs_source_t* parent = obs_filter_get_parent(path.source);
  // With no parent the buffer counts as not muted and is still processed.
  if (parent == nullptr) return false;
  if (path.parent && !path.parent->parent_captured()) {
    // A parent being destroyed gives no strong reference; the next buffer tries again.
    if (SourceRef strong{obs_source_get_ref(parent)}) path.parent->capture(strong.get());
  }
  return obs_source_muted(parent);
}

void rebuild_censor(AudioState& state, std::size_t channels) {
  // Read before emplace destroys the old censor; as the origin it lets the new one go on counting
  // from there instead of from 0.
  const std::uint64_t origin = state.censor->position();
  state.censor.emplace(channels, state.config.delay_samples, state.config.sample_rate,
                       state.config.mute, origin);
}

void detect_gap(AudioState& state, const obs_audio_data& audio) {
  // 1024 frames at 48000 Hz last 21333333 ns. The dropped fraction does not add up over time,
  // because the next expected time starts from this buffer's own timestamp.
  const std::uint64_t duration = static_cast<std::uint64_t>(audio.frames) * kNanosecondsPerSecond /
                                 std::max<std::uint64_t>(state.rate, 1);
  if (state.expected_ts) {
    const std::uint64_t expected = *state.expected_ts;
    // The smaller is taken from the larger, since an unsigned difference would wrap for a buffer
    // that comes early.
    const std::uint64_t off =
        audio.timestamp > expected ? audio.timestamp - expected : expected - audio.timestamp;
    if (off > kTimestampGapNs) {
      state.gap_count->fetch_add(1, std::memory_order_relaxed);
      if (state.censor) rebuild_censor(state, state.censor->delay_line().channels());
      state.stream_after_mute = 0;
    }
  }
  state.expected_ts = audio.timestamp + duration;
}

void apply_configs(AudioState& state) {
  while (std::optional<AudioConfig> config = state.config_rx.try_receive()) {
    state.config = *config;
    // A shorter delay also cuts a muted tail in progress: with 48000 frames left and a new delay
    // of 24000, 24000 remain. A longer delay does not extend it.
    state.stream_after_mute = std::min(state.stream_after_mute, config->delay_samples);
    if (state.censor) {
      state.censor->mute = config->mute;
      state.censor->set_delay(config->delay_samples);
    }
  }
}

void stream_to_session(AudioState& state, std::span<const std::span<const float>> planes,
                       std::size_t frames, bool send) {
  if (state.resampler_stopped) return;
  // Taken before the resampler advances its count, so it is the position of the chunk's first
  // sample.
  const std::uint64_t position = state.resampler.produced();
  // The one allocation per buffer: the samples handed to the session, reserved so that the
  // list never grows while it is filled.
  std::vector<std::int16_t> samples;
  samples.reserve(state.resampler.max_appended(frames));
  // Runs even when send is false, so that the produced count keeps pace with the input and the
  // next chunk sent has the right position.
  auto result = state.resample(state.resampler, planes, samples);
  if (!result) {
    log_error(kTarget, "resampler stopped: {}", dsp::to_string(result.error()));
    // Nothing here clears this again: later buffers are no longer sent, but still pass through the
    // censor.
    state.resampler_stopped = true;
    return;
  }
  if (send && !samples.empty()) {
    client::offer_chunk(state.chunk_tx, *state.bell_threshold, *state.chunk_bell,
                        client::AudioChunk{position, std::move(samples)});
  }
}

}  // namespace

void process_audio_buffer(AudioPath& path, obs_audio_data& audio, bool muted) {
  std::lock_guard lock(path.audio_lock);
  AudioState& state = path.audio;
  // Leaves before detect_gap, so an empty buffer does not move the expected timestamp.
  if (audio.data[0] == nullptr || audio.frames == 0) return;

  std::array<std::span<float>, kMaxPlanes> plane_storage;
  std::array<std::span<const float>, kMaxPlanes> const_storage;
  std::size_t n_planes = 0;
  while (n_planes < kMaxPlanes && audio.data[n_planes] != nullptr) {
    auto* samples = reinterpret_cast<float*>(audio.data[n_planes]);
    // Both views cover the same memory: silence written through one is what the resampler reads
    // through the other.
    plane_storage[n_planes] = std::span<float>(samples, audio.frames);
    const_storage[n_planes] = std::span<const float>(samples, audio.frames);
    ++n_planes;
  }
  const std::span<const std::span<float>> planes(plane_storage.data(), n_planes);

  // The gap check may rebuild the censor from the last applied settings; apply_configs then brings
  // that new censor up to date.
  detect_gap(state, audio);
  apply_configs(state);

  bool send = true;
  if (muted) {
    for (auto plane : planes) std::ranges::fill(plane, 0.0f);
    // Tested before the subtraction, so the buffer that uses up the tail is still sent: a delay of
    // 48000 frames with buffers of 1024 gives 47 silent buffers, the last one taking the remaining
    // 896 to 0.
    send = state.stream_after_mute > 0;
    state.stream_after_mute = dsp::saturating_sub(state.stream_after_mute, audio.frames);
  } else {
    state.stream_after_mute = state.config.delay_samples;
  }

  stream_to_session(state, std::span<const std::span<const float>>(const_storage.data(), n_planes),
                    audio.frames, send);

  if (!state.censor) {
    state.censor.emplace(n_planes, state.config.delay_samples, state.config.sample_rate,
                         state.config.mute, 0);
  } else if (state.censor->delay_line().channels() != n_planes) {
    rebuild_censor(state, n_planes);
  }

  // Drained before process, so that spans already received count for this buffer.
  while (std::optional<client::CensorSpan> span = state.span_rx.try_receive())
    state.censor->add_interval(span->start, span->end);

  state.censor->hold = state.hold_position->frame();

  if (const std::uint64_t faded = state.censor->process(planes); faded != 0)
    state.faded_frames->fetch_add(faded, std::memory_order_relaxed);
}

obs_audio_data* filter_audio(AudioPath* path, obs_audio_data* audio) noexcept {
  if (path == nullptr || audio == nullptr) return audio;
  return guarded_call(
      [&] {
        const bool muted = note_parent(*path);
        process_audio_buffer(*path, *audio, muted);
        return audio;
      },
      audio);
}

}  // namespace hushmark::obs
