/*
 * Converts the settings OBS stores into the typed values the filter runs on. migrate_settings
 * rewrites old stored data and has to run before read_filter_settings, which knows only the
 * current names. The FilterSettings it returns is then turned into two configs, one for the
 * session and one for the audio thread with the delay counted in frames. Stored choices that match
 * no known value fall back to a fixed one instead of failing.
 */
#include "src/filter/filter_settings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "client/core/log.hpp"
#include "dsp/rounding.hpp"
#include "src/filter/settings_keys.hpp"
#include "src/filter/word_list.hpp"
#include "src/lib/c_string.hpp"
#include "src/lib/guard.hpp"

namespace hushmark::obs {
namespace {

constexpr const char* kTarget = "obs_hushmark::filter";

constexpr double kNanosecondsPerSecond = 1e9;

namespace key = settings_key;
namespace value = settings_value;

struct LegacyPreset {
  std::string_view old_value;
  std::string_view new_value;
};
// Two old levels share one new name, so the old choice cannot be recovered after the move.
constexpr LegacyPreset kLegacyPresets[] = {
    {"antiban", client::kPresetForbidden},
    {"mild", client::kPresetForbiddenProfanity},
    {"standard", client::kPresetForbiddenProfanity},
    {"max", client::kPresetAll},
};

std::string read_string(obs_data_t* data, const char* name) {
  return text_from_obs(data == nullptr ? nullptr : obs_data_get_string(data, name));
}

void set_default_string(obs_data_t* data, const char* name, std::string_view text) {
  // A string_view need not end in a zero byte, so OBS gets a terminated copy, which lives until
  // the call returns.
  obs_data_set_default_string(data, name, to_c_string(text).c_str());
}

}  // namespace

void filter_get_defaults(obs_data_t* settings) noexcept {
  guarded_call([&] {
    if (settings == nullptr) return;
    // The defaults come from a default-constructed FilterSettings, so what OBS offers and what the
    // struct starts with stay the same.
    const FilterSettings defaults;
    set_default_string(settings, key::kLanguage, defaults.language);
    set_default_string(settings, key::kPreset, defaults.preset);
    set_default_string(settings, key::kCensorMode,
                       defaults.mute ? value::kCensorMute : value::kCensorBeep);
    obs_data_set_default_double(settings, key::kDelaySecs,
                                std::chrono::duration<double>(defaults.delay).count());
    set_default_string(settings, key::kActiveWhen,
                       defaults.always_active ? value::kActiveAlways : value::kActiveLive);
    set_default_string(settings, key::kVideoSource, defaults.video_source);
    obs_data_set_default_bool(settings, key::kShowAdvanced, value::kDefaultShowAdvanced);
    set_default_string(settings, key::kUnchecked,
                       defaults.mute_unchecked ? value::kUncheckedMute : value::kUncheckedPass);
  });
}

void migrate_settings(obs_data_t* settings) {
  if (settings == nullptr) return;
  bool erased = false;
  for (const char* name : {key::kLegacyEmail, key::kLegacyPassword}) {
    // Looks for stored values, not defaults, so a second run finds nothing to erase and logs
    // nothing.
    if (obs_data_has_user_value(settings, name)) {
      obs_data_erase(settings, name);
      erased = true;
    }
  }
  if (erased)
    log_info(kTarget,
             "removed account credentials left in the scene collection by an older version");

  const char* preset = obs_data_get_string(settings, key::kPreset);
  if (preset == nullptr) return;
  const std::string_view current = preset;
  // Without this step an old "max" would match no preset that read_filter_settings accepts and
  // would be read as kPresetForbidden.
  for (const auto& legacy : kLegacyPresets) {
    if (current == legacy.old_value) {
      obs_data_set_string(settings, key::kPreset, to_c_string(legacy.new_value).c_str());
      log_info(kTarget, "censor level of an older version moved to its new name");
      return;
    }
  }
}

// The value must be finite and its nanoseconds must fit in 64 signed bits, or the final cast is
// undefined; read_filter_settings checks and clamps before it calls this.
std::chrono::nanoseconds seconds_to_duration(double seconds) {
  // seconds * 1e9 rounded exactly: the product's rounding error comes from fma, so halfway
  // cases are recognised and go to the even nanosecond.
  const double product = seconds * kNanosecondsPerSecond;
  // fma rounds once, so this is the exact product minus the rounded one, and product + error is
  // the true value.
  const double error = std::fma(seconds, kNanosecondsPerSecond, -product);
  double whole = std::floor(product);
  const double above_half = (product - whole) - 0.5;
  // True when the exact fraction is above one half, or equal to it with an odd whole part.
  // 0.0009765625 s is 976562.5 ns and stays at 976562; 0.0029296875 s is 2929687.5 ns and becomes
  // 2929688.
  if (above_half > -error || (above_half == -error && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(whole));
}

FilterSettings read_filter_settings(obs_data_t* settings) {
  FilterSettings out;
  out.language = read_string(settings, key::kLanguage) == client::kLanguageEnglish
                     ? client::kLanguageEnglish
                     : client::kLanguageRussian;
  const std::string preset = read_string(settings, key::kPreset);
  // An unknown or empty preset becomes kPresetForbidden, so the session is given one of three
  // names.
  out.preset = (preset == client::kPresetAll || preset == client::kPresetForbiddenProfanity)
                   ? preset
                   : std::string(client::kPresetForbidden);
  out.mute = read_string(settings, key::kCensorMode) == value::kCensorMute;

  const double delay = settings == nullptr ? 0.0 : obs_data_get_double(settings, key::kDelaySecs);
  // NaN would pass through clamp unchanged and reach the integer cast, so a value that is not
  // finite leaves the struct's default delay. Null settings count as 0.0 and are clamped like a
  // stored number.
  if (std::isfinite(delay))
    out.delay = seconds_to_duration(std::clamp(delay, kMinDelaySecs, kMaxDelaySecs));

  out.always_active = read_string(settings, key::kActiveWhen) == value::kActiveAlways;
  out.video_source = read_string(settings, key::kVideoSource);
  out.custom_words = normalize_word_list(read_string_list(settings, key::kCustomWords));
  out.allowed_words = normalize_word_list(read_string_list(settings, key::kAllowedWords));
  // The test is turned round here: an unknown value switches this option on, whereas it leaves
  // mute and always_active off.
  out.mute_unchecked = read_string(settings, key::kUnchecked) != value::kUncheckedPass;
  return out;
}

std::optional<std::string> next_list_value(obs_data_array_t* array, std::size_t index) {
  obs_data_t* item = obs_data_array_item(array, index);
  if (item == nullptr) return std::nullopt;
  std::string entry = read_string(item, key::kListItemValue);
  // The array gave out its own reference to the item; it is released only after read_string has
  // copied the text.
  obs_data_release(item);
  return entry;
}

std::vector<std::string> read_string_list(obs_data_t* settings, const char* name) {
  std::vector<std::string> out;
  obs_data_array_t* array = settings == nullptr ? nullptr : obs_data_get_array(settings, name);
  if (array == nullptr) return out;
  const std::size_t count = obs_data_array_count(array);
  // An index that gives no item is skipped, so the result can be shorter than count.
  for (std::size_t i = 0; i < count; ++i)
    if (auto entry = next_list_value(array, i)) out.push_back(std::move(*entry));
  obs_data_array_release(array);
  return out;
}

bool settings_equal(const FilterSettings& a, const FilterSettings& b) {
  return a == b;
}

client::SessionConfig session_config_from_settings(const FilterSettings& settings) {
  client::SessionConfig config;
  config.language = settings.language;
  config.preset = settings.preset;
  config.custom_words = settings.custom_words;
  config.allowed_words = settings.allowed_words;
  config.delay = settings.delay;
  config.always_active = settings.always_active;
  config.mute_unchecked = settings.mute_unchecked;
  config.has_video_source = !settings.video_source.empty();
  // The video delay is filled in only when a source is named. Part milliseconds are dropped, so
  // 1.9996 s gives 1999, and the clamp keeps the narrowing to 32 bits from wrapping.
  if (config.has_video_source) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(settings.delay).count();
    config.video_delay_ms = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::uint32_t>::max()));
  }
  return config;
}

std::uint64_t delay_in_frames(std::chrono::nanoseconds delay, std::uint32_t rate) {
  // Whole seconds and the remainder are converted apart, then joined: 1.5 s is 1 + 500000000 /
  // 1e9, which at 48000 Hz gives 72000 frames.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay);
  const double secs = static_cast<double>(seconds.count()) +
                      static_cast<double>((delay - seconds).count()) / kNanosecondsPerSecond;
  return dsp::round_to_u64(static_cast<double>(rate) * secs);
}

AudioConfig audio_config_from_settings(const FilterSettings& settings, std::uint32_t rate) {
  // The fields are set by position, so their order must follow AudioConfig. The delay counts
  // frames at the rate passed in, which filter creation takes from OBS, not samples of the
  // session's resampled copy.
  return AudioConfig{delay_in_frames(settings.delay, rate), rate, settings.mute};
}

}  // namespace hushmark::obs
