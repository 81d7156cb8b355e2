#pragma once

#include <expected>
#include <string>

namespace hushmark::platform {

// The computer's host name as UTF-8 (Windows: its physical DNS host name); invalid sequences
// become U+FFFD. Fails with the system's description.
std::expected<std::string, std::string> host_name();

}  // namespace hushmark::platform
