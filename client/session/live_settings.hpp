#pragma once
// What a settings change does to a live connection. Only the language, the preset and the two
// word lists are part of what the service was told when the connection opened; a change of
// those renews the connection once the settings have stayed changed for a short pause, while
// everything else takes effect on the running connection.

#include <chrono>
#include <cstdint>
#include <optional>

#include "client/session/audio_types.hpp"
#include "client/session/session_config.hpp"
#include "client/session/stream/audio_stream.hpp"

namespace hushmark::client {

// How the shared hold changes.
struct HoldUpdate {
  enum class Kind {
    Keep,  // left as it is
    Lift,  // none: unchecked audio passes
    Set,   // to `frame`
  };
  Kind kind = Kind::Keep;
  std::uint64_t frame = 0;

  void apply(HoldPosition& hold) const noexcept;
  friend bool operator==(const HoldUpdate&, const HoldUpdate&) = default;
};

struct LiveSettingsUpdate {
  // The replay queue's new delay (trimmed at once).
  std::chrono::nanoseconds replay_delay{0};
  // The telemetry's current video values.
  bool video_sync_enabled = false;
  std::uint32_t video_sync_delay_ms = 0;
  HoldUpdate hold;
  // The stream's reconnect deadline: set when the connection's recognition settings differ,
  // cleared (none) when they are all back to the connection's.
  std::optional<std::chrono::steady_clock::time_point> reconnect_at;

  friend bool operator==(const LiveSettingsUpdate&, const LiveSettingsUpdate&) = default;
};

// Whether the language, preset or word lists differ from those the connection opened with
// (texts byte by byte, word lists element by element in order).
bool recognition_settings_differ(const SessionConfig& next, const SessionConfig& connection);

// `progress`: whether the service reports recognition progress on this connection;
// `hold`: the shared hold now (none: no hold); `last_progress`: the stream's last progress
// position in filter frames, none before the first progress report. A hold is kept only when
// unchecked audio is to be muted and progress reports can move it; a hold of none then starts
// at the last progress position (or frame 0), and a set hold is left where progress put it.
LiveSettingsUpdate decide_live_settings(const SessionConfig& next, const SessionConfig& connection,
                                        bool progress, std::optional<std::uint64_t> hold,
                                        std::optional<std::uint64_t> last_progress,
                                        std::chrono::steady_clock::time_point now,
                                        std::chrono::nanoseconds pause);

// The same, with what the connection's stream and the shared hold hold now.
inline LiveSettingsUpdate decide_live_settings(const SessionConfig& next, const AudioStream& stream,
                                               const HoldPosition& hold,
                                               std::chrono::steady_clock::time_point now,
                                               std::chrono::nanoseconds pause) {
  return decide_live_settings(next, stream.settings(), stream.progress(), hold.frame(),
                              stream.confirmed(), now, pause);
}

// The stream's and the hold's share of an update; the replay delay and the telemetry values
// belong to the session's records and are the caller's to set.
inline void apply_to_connection(const LiveSettingsUpdate& update, AudioStream& stream,
                                HoldPosition& hold) noexcept {
  update.hold.apply(hold);
  stream.set_reconnect_at(update.reconnect_at);
}

// Whether the stream's reconnect deadline has come.
inline bool reconnect_due(const AudioStream& stream,
                          std::chrono::steady_clock::time_point now) noexcept {
  return stream.reconnect_at() && *stream.reconnect_at() <= now;
}

}  // namespace hushmark::client
