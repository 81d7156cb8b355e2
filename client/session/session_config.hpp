#pragma once
// The session's share of a filter's settings, built by the filter and read by its session.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace hushmark::client {

struct SessionConfig {
  std::string language = "ru";
  std::string preset = "forbidden";
  std::vector<std::string> custom_words;
  std::vector<std::string> allowed_words;
  std::chrono::nanoseconds delay{std::chrono::milliseconds(2500)};
  // The delay in milliseconds when a video source is kept in step, else 0.
  std::uint32_t video_delay_ms = 0;
  bool always_active = false;
  bool mute_unchecked = true;
  bool has_video_source = false;

  friend bool operator==(const SessionConfig&, const SessionConfig&) = default;
};

}  // namespace hushmark::client
