#pragma once
// What the hold cost the listener since the last report, sent while live.

#include <cstdint>
#include <string>

namespace hushmark::client {

struct TelemetryMessage {
  std::uint64_t unverified_mute_ms_delta = 0;
  std::uint64_t audio_gaps_delta = 0;
  bool video_sync_enabled = false;
  // Written even without video sync, so that the service always sees the setting.
  std::uint32_t video_sync_delay_ms = 0;

  // Compact JSON, every key always present, in the service's order.
  std::string to_json() const;

  friend bool operator==(const TelemetryMessage&, const TelemetryMessage&) = default;
};

}  // namespace hushmark::client
