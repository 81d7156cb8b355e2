#pragma once
// Strict URL-safe base64 without padding: '=' anywhere, a character outside "A-Za-z0-9-_", an
// impossible length or set bits left in the last character reject the input.

#include <optional>
#include <string>
#include <string_view>

namespace hushmark::client {

std::optional<std::string> decode_base64url(std::string_view text);

}  // namespace hushmark::client
