#pragma once
// The filter's keys in OBS's settings data and the texts stored under them, spelled here only:
// the defaults, the reader, the migration, the properties and the tests all use these.

#include <string_view>

namespace hushmark::obs::settings_key {

inline constexpr const char* kLanguage = "language";
inline constexpr const char* kPreset = "preset";
inline constexpr const char* kCensorMode = "censor_mode";
inline constexpr const char* kDelaySecs = "delay_secs";
inline constexpr const char* kActiveWhen = "active_when";
inline constexpr const char* kVideoSource = "video_source";
inline constexpr const char* kUnchecked = "unchecked";
inline constexpr const char* kCustomWords = "custom_words";
inline constexpr const char* kAllowedWords = "allowed_words";
inline constexpr const char* kShowAdvanced = "show_advanced";
// Written by older versions; only ever erased.
inline constexpr const char* kLegacyEmail = "email";
inline constexpr const char* kLegacyPassword = "password";

// The member of an editable string list's item that holds its entry.
inline constexpr const char* kListItemValue = "value";

}  // namespace hushmark::obs::settings_key

namespace hushmark::obs::settings_value {

// censor_mode
inline constexpr std::string_view kCensorBeep = "beep";
inline constexpr std::string_view kCensorMute = "mute";
// active_when
inline constexpr std::string_view kActiveLive = "live";
inline constexpr std::string_view kActiveAlways = "always";
// unchecked
inline constexpr std::string_view kUncheckedMute = "mute";
inline constexpr std::string_view kUncheckedPass = "pass";

// show_advanced is the properties' own and not part of the filter's settings record.
inline constexpr bool kDefaultShowAdvanced = false;

}  // namespace hushmark::obs::settings_value
