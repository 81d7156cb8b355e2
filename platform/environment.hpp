#pragma once
// Environment variables as the module reads them: a value counts only when it is valid UTF-8;
// anything else is treated as if the variable were not set.

#include <optional>
#include <string>

namespace hushmark::platform {

// The variable's value when it is set and valid UTF-8 (an empty value included).
std::optional<std::string> env_text(const char* name);

// Whether the variable exists at all, whatever its value.
bool env_present(const char* name);

}  // namespace hushmark::platform
