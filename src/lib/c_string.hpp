#pragma once
// Texts handed to OBS as C strings: OBS reads up to the first NUL, so none may be inside.

#include <string>
#include <string_view>

namespace hushmark::obs {

// A copy without any U+0000; .c_str() gives the NUL-terminated form for OBS.
std::string to_c_string(std::string_view text);

}  // namespace hushmark::obs
