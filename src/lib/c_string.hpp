#pragma once
// Texts handed to OBS as C strings (OBS reads up to the first NUL, so none may be inside), and
// texts taken from it.

#include <string>
#include <string_view>

namespace hushmark::obs {

// A copy without any U+0000; .c_str() gives the NUL-terminated form for OBS.
std::string to_c_string(std::string_view text);

// A text OBS gave, which it does not promise is valid UTF-8, repaired; none gives "".
std::string text_from_obs(const char* text);

}  // namespace hushmark::obs
