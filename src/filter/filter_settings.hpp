#pragma once
// The filter's settings: keys and defaults in OBS's settings data, the migration of values
// written by older versions, and the records derived from them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <obs.h>

#include "client/session/session_config.hpp"
#include "src/filter/audio/audio_config.hpp"

namespace hushmark::obs {

// The delay the settings allow, in seconds.
inline constexpr double kMinDelaySecs = 2.0;
inline constexpr double kMaxDelaySecs = 10.0;

// Each field starts at its default; filter_get_defaults writes these same values into OBS.
struct FilterSettings {
  std::string language{client::kDefaultLanguage};  // client::kLanguage*
  std::string preset{client::kDefaultPreset};      // client::kPreset*
  bool mute = false;                               // censored words are silenced instead of beeped
  std::chrono::nanoseconds delay = client::kDefaultDelay;  // kMinDelaySecs ... kMaxDelaySecs
  bool always_active = client::kDefaultAlwaysActive;       // also active while not on air
  std::string video_source;  // UUID of the video source kept in step, or empty
  std::vector<std::string> custom_words;
  std::vector<std::string> allowed_words;
  bool mute_unchecked = client::kDefaultMuteUnchecked;  // audio not yet confirmed is faded out

  friend bool operator==(const FilterSettings&, const FilterSettings&) = default;
};

// The get_defaults callback; does nothing for null settings.
void filter_get_defaults(obs_data_t* settings) noexcept;

// Erases credentials and renames censor levels that older versions wrote.
void migrate_settings(obs_data_t* settings);

FilterSettings read_filter_settings(obs_data_t* settings);

// One entry of an editable string list; none for an item OBS does not give.
std::optional<std::string> next_list_value(obs_data_array_t* array, std::size_t index);

// The raw entries of an editable string list (an array of objects with a "value" string).
std::vector<std::string> read_string_list(obs_data_t* settings, const char* key);

bool settings_equal(const FilterSettings& a, const FilterSettings& b);

client::SessionConfig session_config_from_settings(const FilterSettings& settings);

// The delay in frames at rate, rounded half away from zero and saturated.
std::uint64_t delay_in_frames(std::chrono::nanoseconds delay, std::uint32_t rate);

AudioConfig audio_config_from_settings(const FilterSettings& settings, std::uint32_t rate);

// A delay in seconds as a duration rounded exactly to the nearest nanosecond (ties to even).
std::chrono::nanoseconds seconds_to_duration(double seconds);

}  // namespace hushmark::obs
