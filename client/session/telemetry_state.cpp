#include "client/session/telemetry_state.hpp"

#include <limits>

#include "client/session/faded_milliseconds.hpp"

namespace hushmark::client {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) noexcept {
  return b > a ? 0 : a - b;
}

}  // namespace

TelemetryState TelemetryState::from_config(const SessionConfig& config, std::uint32_t sample_rate) {
  TelemetryState state;
  state.set_video(config.has_video_source, config.video_delay_ms);
  state.sample_rate = sample_rate;
  return state;
}

void TelemetryState::set_video(bool enabled, std::uint32_t delay_ms) noexcept {
  video_sync_enabled = enabled;
  video_sync_delay_ms = delay_ms;
}

void TelemetryState::add(std::uint64_t faded_frames, std::uint64_t gaps) noexcept {
  if (faded_frames != 0) {
    const auto folded = faded_milliseconds(faded_frames, mute_remainder, sample_rate);
    pending_mute_ms = saturating_add(pending_mute_ms, folded.milliseconds);
    mute_remainder = folded.remainder;
  }
  pending_gaps = saturating_add(pending_gaps, gaps);
}

std::optional<TelemetryMessage> TelemetryState::message() const {
  const bool video_as_sent =
      sent_video_sync && *sent_video_sync == std::pair{video_sync_enabled, video_sync_delay_ms};
  if (video_as_sent && pending_mute_ms == 0 && pending_gaps == 0) return std::nullopt;
  return TelemetryMessage{.unverified_mute_ms_delta = pending_mute_ms,
                          .audio_gaps_delta = pending_gaps,
                          .video_sync_enabled = video_sync_enabled,
                          .video_sync_delay_ms = video_sync_delay_ms};
}

void TelemetryState::mark_sent(const TelemetryMessage& sent) noexcept {
  pending_mute_ms = saturating_sub(pending_mute_ms, sent.unverified_mute_ms_delta);
  pending_gaps = saturating_sub(pending_gaps, sent.audio_gaps_delta);
  sent_video_sync = std::pair{sent.video_sync_enabled, sent.video_sync_delay_ms};
}

}  // namespace hushmark::client
