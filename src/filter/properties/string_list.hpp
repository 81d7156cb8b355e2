#pragma once
// The settings' fixed choices and the OBS lists they fill.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <obs-properties.h>

namespace hushmark::obs {

// One row of a fixed list: the value stored in the settings and the locale key of its label.
struct Choice {
  std::string_view value;
  const char* label_key;
};

struct ListItem {
  std::string label;
  std::string value;
  friend bool operator==(const ListItem&, const ListItem&) = default;
};

std::span<const Choice> preset_choices();
std::span<const Choice> language_choices();
std::span<const Choice> censor_mode_choices();
std::span<const Choice> active_when_choices();
std::span<const Choice> unchecked_choices();

// (label text, value) of every row, in table order.
std::vector<ListItem> list_items(std::span<const Choice> choices);

// A string list filled with the items in order; none (and no items) when OBS gives none.
obs_property_t* add_string_list_property(obs_properties_t* props, const char* name,
                                         const std::string& label,
                                         const std::vector<ListItem>& items);

}  // namespace hushmark::obs
