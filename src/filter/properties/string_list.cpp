/*
 * Holds the fixed choices as constant tables and turns them into OBS lists. A table passes through
 * list_items, which resolves its label keys into ListItem rows, and add_string_list_property then
 * writes such rows into a property. Rows built elsewhere can enter at that second step, since it
 * knows nothing of the tables.
 */
#include "src/filter/properties/string_list.hpp"

#include "client/session/session_config.hpp"
#include "src/filter/settings_keys.hpp"
#include "src/lib/c_string.hpp"
#include "src/lib/locale.hpp"

namespace hushmark::obs {

namespace {

namespace value = settings_value;

// Table order is the order in which the rows are shown.
constexpr Choice kPresets[] = {
    {client::kPresetForbidden, "Preset.Forbidden"},
    {client::kPresetForbiddenProfanity, "Preset.ForbiddenProfanity"},
    {client::kPresetAll, "Preset.All"},
};
constexpr Choice kLanguages[] = {
    {client::kLanguageRussian, "Language.Russian"},
    {client::kLanguageEnglish, "Language.English"},
};
constexpr Choice kCensorModes[] = {
    {value::kCensorBeep, "Mode.Beep"},
    {value::kCensorMute, "Mode.Mute"},
};
constexpr Choice kActiveWhen[] = {
    {value::kActiveLive, "Activity.OnAir"},
    {value::kActiveAlways, "Activity.Always"},
};
constexpr Choice kUnchecked[] = {
    {value::kUncheckedMute, "Unchecked.Mute"},
    {value::kUncheckedPass, "Unchecked.Pass"},
};

}  // namespace

// The span refers to a table with static storage, so it stays valid after the call; the same holds
// for the other accessors.
std::span<const Choice> preset_choices() {
  return kPresets;
}
std::span<const Choice> language_choices() {
  return kLanguages;
}
std::span<const Choice> censor_mode_choices() {
  return kCensorModes;
}
std::span<const Choice> active_when_choices() {
  return kActiveWhen;
}
std::span<const Choice> unchecked_choices() {
  return kUnchecked;
}

// Labels are looked up on each call, so the rows carry the locale in force at that moment.
std::vector<ListItem> list_items(std::span<const Choice> choices) {
  std::vector<ListItem> items;
  items.reserve(choices.size());
  for (const auto& choice : choices)
    items.push_back(ListItem{locale_text(choice.label_key), std::string(choice.value)});
  return items;
}

obs_property_t* add_string_list_property(obs_properties_t* props, const char* name,
                                         const std::string& label,
                                         const std::vector<ListItem>& items) {
  obs_property_t* p = obs_properties_add_list(props, name, to_c_string(label).c_str(),
                                              OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
  if (!p) return nullptr;
  // The converted strings are temporaries that last until the end of the call they are passed to.
  for (const auto& item : items)
    obs_property_list_add_string(p, to_c_string(item.label).c_str(),
                                 to_c_string(item.value).c_str());
  return p;
}

}  // namespace hushmark::obs
