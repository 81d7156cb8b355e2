#pragma once
// Environment variables as the module reads them: a value counts only when it is valid Unicode
// (Linux: UTF-8 bytes; Windows: the wide environment, UTF-16 without an unpaired surrogate,
// handed over as UTF-8); anything else is treated as if the variable were not set.

#include <optional>
#include <string>

namespace hushmark::platform {

// The variable's value when it is set and valid Unicode (an empty value included).
std::optional<std::string> env_text(const char* name);

// Whether the variable exists at all, whatever its value.
bool env_present(const char* name);

}  // namespace hushmark::platform
