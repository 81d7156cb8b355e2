#pragma once
// Unicode helpers for texts that come from OBS, from users or from the service: case folding
// and counting (repair and trimming are the platform layer's, platform/text.hpp).

#include <cstddef>
#include <string>
#include <string_view>

namespace hushmark::client {

// The full (not one-to-one) Unicode lower-case form of a valid UTF-8 text.
std::string full_lower_case(std::string_view text);

// Number of Unicode scalar values in a valid UTF-8 text.
std::size_t scalar_count(std::string_view text);

// The first `count` Unicode scalar values of a valid UTF-8 text (all of it when it is shorter);
// a character is never cut.
std::string_view first_scalars(std::string_view text, std::size_t count);

}  // namespace hushmark::client
