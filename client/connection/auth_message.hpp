#pragma once
// The first message of every live connection: who is asking and what to listen for.

#include <cstdint>
#include <string>
#include <vector>

#include "client/session/session_config.hpp"

namespace hushmark::client {

struct AuthMessage {
  // The only rate the audio stream is ever sent at.
  static constexpr std::uint32_t sample_rate = 16000;

  std::string token;
  std::string language;
  std::string preset;
  std::string device_id;
  std::vector<std::string> custom_words;
  std::vector<std::string> custom_whitelist;
  std::string plugin_version;
  std::string obs_version;
  bool video_sync_enabled = false;
  std::uint32_t video_sync_delay_ms = 0;

  // The message of one attempt, from the session's current settings.
  static AuthMessage for_session(const SessionConfig& config, std::string token,
                                 std::string device_id, std::string plugin_version,
                                 std::string obs_version);

  // Compact JSON with the keys in the service's order; empty lists and texts, and the video
  // delay without video sync, are left out entirely.
  std::string to_json() const;

  friend bool operator==(const AuthMessage&, const AuthMessage&) = default;
};

}  // namespace hushmark::client
