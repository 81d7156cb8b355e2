#include "src/plugin/obs_version.hpp"

#include <obs.h>

#include "client/core/unicode_text.hpp"
#include "platform/text.hpp"

namespace hushmark::obs {

std::string obs_version_from(const char* raw) {
  if (raw == nullptr) return {};
  const std::string repaired = platform::repair_utf8(raw);
  return version_text(platform::trim_unicode_white_space(repaired));
}

std::string read_obs_version() {
  return obs_version_from(obs_get_version_string());
}

std::string version_text(std::string_view version) {
  return std::string(client::first_scalars(version, kVersionTextLimit));
}

}  // namespace hushmark::obs
