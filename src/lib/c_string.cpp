#include "src/lib/c_string.hpp"

#include <algorithm>

#include "platform/text.hpp"

namespace hushmark::obs {

std::string to_c_string(std::string_view text) {
  std::string out(text);
  std::erase(out, '\0');
  return out;
}

std::string text_from_obs(const char* text) {
  return text == nullptr ? std::string() : platform::repair_utf8(text);
}

}  // namespace hushmark::obs
