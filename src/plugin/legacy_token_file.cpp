#include "src/plugin/legacy_token_file.hpp"

#include <system_error>

#include "client/core/log.hpp"
#include "platform/app_data_folder.hpp"
#include "src/plugin/plugin_log_target.hpp"

namespace hushmark::obs {

void remove_legacy_token_file(const std::filesystem::path& app_data) {
  std::error_code error;
  const std::filesystem::path folder = app_data / "hushmark";
  const std::filesystem::path file = folder / "tokens.json";
  // Only a file goes: removing a path also removes an empty directory of that name, which is
  // not the old token file.
  const auto status = std::filesystem::symlink_status(file, error);
  if (error || status.type() == std::filesystem::file_type::directory) return;
  if (!std::filesystem::remove(file, error) || error) return;
  log_info(kPluginLogTarget, "removed the token file of an older version");
  // Fails, and leaves it, while anything else is in it.
  std::filesystem::remove(folder, error);
}

void remove_legacy_token_file() {
  auto app_data = platform::app_data_folder();
  if (!app_data) return;
  remove_legacy_token_file(*app_data);
}

}  // namespace hushmark::obs
