/*
 * Resolves a decided TextLine to its final text and adds it to the properties. add_text_line is
 * line_text followed by add_info_text, which also takes text that is already finished.
 */
#include "src/filter/properties/text_line.hpp"

#include "src/lib/c_string.hpp"
#include "src/lib/locale.hpp"

namespace hushmark::obs {

std::string line_text(const TextLine& line) {
  std::string text = locale_text(line.key);
  // Each pass works on the previous result, so order matters when one value contains another's
  // placeholder.
  for (const auto& value : line.values)
    text = replace_placeholder(text, Placeholder{value.name, value.value});
  return text;
}

obs_property_t* add_info_text(obs_properties_t* props, const char* name, const std::string& text,
                              obs_text_info_type info_type, bool word_wrap) {
  obs_property_t* p =
      obs_properties_add_text(props, name, to_c_string(text).c_str(), OBS_TEXT_INFO);
  if (!p) return nullptr;
  obs_property_text_set_info_type(p, info_type);
  obs_property_text_set_info_word_wrap(p, word_wrap);
  return p;
}

obs_property_t* add_text_line(obs_properties_t* props, const char* name, const TextLine& line) {
  return add_info_text(props, name, line_text(line), line.info_type, line.word_wrap);
}

}  // namespace hushmark::obs
