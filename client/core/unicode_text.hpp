#pragma once
// Unicode helpers for texts that come from OBS, from users or from the service: case folding
// and counting (repair and trimming are the platform layer's, platform/text.hpp).

#include <cstddef>
#include <string>
#include <string_view>

namespace hushmark::client {

// The full (not one-to-one) Unicode lower-case form of a valid UTF-8 text.
std::string full_lower_case(std::string_view text);

// A valid UTF-8 text with its first character in its full Unicode upper-case form (possibly
// several characters, as "ß" gives "SS") and the rest unchanged.
std::string upper_case_first(std::string_view text);

// Whether a valid UTF-8 text holds a White_Space or a control (Cc) character; invalid UTF-8
// counts as holding one.
bool has_space_or_control(std::string_view text);

// Number of Unicode scalar values in a valid UTF-8 text.
std::size_t scalar_count(std::string_view text);

// The first `count` Unicode scalar values of a valid UTF-8 text (all of it when it is shorter);
// a character is never cut.
std::string_view first_scalars(std::string_view text, std::size_t count);

}  // namespace hushmark::client
