#pragma once
// Environment variables as the module reads them: a value counts only when it is valid UTF-8;
// anything else is treated as if the variable were not set.

#include <optional>
#include <string>
#include <string_view>

#include "platform/text.hpp"

namespace hushmark::client {

using platform::is_valid_utf8;

// The variable's value when it is set and valid UTF-8 (an empty value included).
std::optional<std::string> env_text(const char* name);

// Whether the variable exists at all, whatever its value.
bool env_present(const char* name);

}  // namespace hushmark::client
