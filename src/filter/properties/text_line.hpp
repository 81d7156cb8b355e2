#pragma once
// One information text of the properties as decided, before it is looked up and filled in.

#include <string>
#include <vector>

#include <obs-properties.h>

namespace hushmark::obs {

struct FilledPlaceholder {
  std::string name;
  std::string value;
  friend bool operator==(const FilledPlaceholder&, const FilledPlaceholder&) = default;
};

struct TextLine {
  const char* key = "";
  std::vector<FilledPlaceholder> values;  // in the order they are replaced
  obs_text_info_type info_type = OBS_TEXT_INFO_NORMAL;
  bool word_wrap = true;
};

// The locale text of the line's key with its placeholders replaced in order.
std::string line_text(const TextLine& line);

// Adds the line as an information text named `name`; none when OBS gives no property.
obs_property_t* add_text_line(obs_properties_t* props, const char* name, const TextLine& line);

// An information text with the given text, kind and wrapping.
obs_property_t* add_info_text(obs_properties_t* props, const char* name, const std::string& text,
                              obs_text_info_type info_type, bool word_wrap);

}  // namespace hushmark::obs
