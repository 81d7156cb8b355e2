#pragma once
// What a session reports to the service about the hold and the audio path: faded audio in
// milliseconds, audio gaps, and the video sync settings. The counts carry across connections
// until a message carrying them has been sent. It belongs to the session's task alone.

#include <cstdint>
#include <optional>
#include <utility>

#include "client/connection/telemetry_message.hpp"
#include "client/session/session_config.hpp"

namespace hushmark::client {

struct TelemetryState {
  // The current video sync values, from the settings.
  bool video_sync_enabled = false;
  std::uint32_t video_sync_delay_ms = 0;
  // The video values of the last message sent, or that a connection started with; none at
  // first.
  std::optional<std::pair<bool, std::uint32_t>> sent_video_sync;
  // Faded frames × 1000 not yet whole milliseconds; always below the rate.
  std::uint64_t mute_remainder = 0;
  std::uint64_t pending_mute_ms = 0;
  std::uint64_t pending_gaps = 0;
  // The OBS sample rate; 0 counts as 1.
  std::uint32_t sample_rate = 0;

  // The video values of `config`, nothing sent or pending.
  static TelemetryState from_config(const SessionConfig& config, std::uint32_t sample_rate);

  void set_video(bool enabled, std::uint32_t delay_ms) noexcept;
  // Adds newly faded frames (turned into milliseconds, the rest carried) and gaps; both
  // saturate.
  void add(std::uint64_t faded_frames, std::uint64_t gaps) noexcept;
  // The message to send, or none when nothing changed since the last one: nothing pending and
  // the video values as last sent.
  std::optional<TelemetryMessage> message() const;
  // After `sent` went out: its deltas leave the pending counts (down to 0) and its video
  // values are the ones last sent.
  void mark_sent(const TelemetryMessage& sent) noexcept;

  friend bool operator==(const TelemetryState&, const TelemetryState&) = default;
};

}  // namespace hushmark::client
