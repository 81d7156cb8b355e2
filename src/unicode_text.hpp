#pragma once
// Unicode helpers for texts that come from OBS or from users: repair, trimming, case folding.

#include <cstddef>
#include <string>
#include <string_view>

namespace hushmark::obs {

// A copy with every invalid UTF-8 sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view text);

// The text without Unicode White_Space characters at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

// The full (not one-to-one) Unicode lower-case form of a valid UTF-8 text.
std::string full_lower_case(std::string_view text);

// Number of Unicode scalar values in a valid UTF-8 text.
std::size_t scalar_count(std::string_view text);

}  // namespace hushmark::obs
