#pragma once
// Small text helpers the platform layer needs for what the system hands over.

#include <cstddef>
#include <string>
#include <string_view>

namespace hushmark::platform {

// `bytes` as valid UTF-8: every ill-formed sequence becomes U+FFFD.
std::string repair_utf8(std::string_view bytes);

// Whether `bytes` are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The number of UTF-16 units of a UTF-8 text (each invalid byte counts as one unit).
std::size_t utf16_length(std::string_view utf8);

// `text` without leading and trailing Unicode white space (the White_Space property).
// The result views `text`.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace hushmark::platform
