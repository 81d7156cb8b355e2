#include "platform/app_data_folder.hpp"

#include "platform/environment.hpp"

namespace hushmark::platform {

std::expected<std::filesystem::path, std::string> app_data_folder() {
  // XDG's rules ignore a relative XDG_CONFIG_HOME, as they do an empty
  // one: a relative path would depend on the folder OBS happened to be started from.
  if (auto config = env_text("XDG_CONFIG_HOME")) {
    std::filesystem::path folder(*config);
    if (folder.is_absolute()) return folder;
  }
  if (auto home = env_text("HOME")) {
    std::filesystem::path folder(*home);
    if (folder.is_absolute()) return folder / ".config";
  }
  return std::unexpected(std::string("neither XDG_CONFIG_HOME nor HOME names an absolute folder"));
}

}  // namespace hushmark::platform
