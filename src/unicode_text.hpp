#pragma once
// Unicode helpers for texts that come from OBS or from users: repair, trimming, case folding.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text.hpp"

namespace hushmark::obs {

using platform::repair_utf8;
using platform::trim_unicode_white_space;

// The full (not one-to-one) Unicode lower-case form of a valid UTF-8 text.
std::string full_lower_case(std::string_view text);

// Number of Unicode scalar values in a valid UTF-8 text.
std::size_t scalar_count(std::string_view text);

}  // namespace hushmark::obs
