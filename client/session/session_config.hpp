#pragma once
// The session's share of a filter's settings, built by the filter and read by its session.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hushmark::client {

// Recognition languages, as the filter stores them and the session sends them.
inline constexpr std::string_view kLanguageRussian = "ru";
inline constexpr std::string_view kLanguageEnglish = "en";

// The word sets the service censors, likewise.
inline constexpr std::string_view kPresetForbidden = "forbidden";
inline constexpr std::string_view kPresetForbiddenProfanity = "forbidden_profanity";
inline constexpr std::string_view kPresetAll = "all";

// What a filter starts with before anything is chosen; the filter's own settings and their
// defaults in OBS are built from these.
inline constexpr std::string_view kDefaultLanguage = kLanguageRussian;
inline constexpr std::string_view kDefaultPreset = kPresetForbidden;
inline constexpr std::chrono::nanoseconds kDefaultDelay = std::chrono::milliseconds(2500);
inline constexpr bool kDefaultAlwaysActive = false;
inline constexpr bool kDefaultMuteUnchecked = true;

struct SessionConfig {
  std::string language{kDefaultLanguage};
  std::string preset{kDefaultPreset};
  std::vector<std::string> custom_words;
  std::vector<std::string> allowed_words;
  std::chrono::nanoseconds delay = kDefaultDelay;
  // The delay in milliseconds when a video source is kept in step, else 0.
  std::uint32_t video_delay_ms = 0;
  bool always_active = kDefaultAlwaysActive;
  bool mute_unchecked = kDefaultMuteUnchecked;
  bool has_video_source = false;

  friend bool operator==(const SessionConfig&, const SessionConfig&) = default;
};

}  // namespace hushmark::client
