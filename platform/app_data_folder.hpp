#pragma once
// The folder where applications keep the current user's own settings: on Windows the roaming
// application-data folder; elsewhere the XDG configuration folder ($XDG_CONFIG_HOME when it is an
// absolute path, else $HOME/.config).

#include <expected>
#include <filesystem>
#include <string>

namespace hushmark::platform {

// The folder as the system names it; it need not exist. Fails with the system's description,
// or on Linux when neither variable gives a usable path.
std::expected<std::filesystem::path, std::string> app_data_folder();

}  // namespace hushmark::platform
