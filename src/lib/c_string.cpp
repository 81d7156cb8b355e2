/*
 * Copies a text and erases each embedded NUL, joining what stood around it.
 */
#include "src/lib/c_string.hpp"

#include <algorithm>

namespace hushmark::obs {

std::string to_c_string(std::string_view text) {
  std::string out(text);
  std::erase(out, '\0');
  return out;
}

}  // namespace hushmark::obs
