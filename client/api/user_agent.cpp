/*
 * Formats the user agent text; the short overload fills in the platform's names and calls the long
 * one, so the format stands in one place.
 */
#include "client/api/user_agent.hpp"

#include <fmt/format.h>

#include "platform/platform_names.hpp"

namespace hushmark::client {

std::string make_user_agent(std::string_view obs_version, std::string_view os,
                            std::string_view arch) {
  return fmt::format("Hushmark-OBS/{} ({} {}; OBS {})", kModuleVersion, os, arch, obs_version);
}

std::string make_user_agent(std::string_view obs_version) {
  return make_user_agent(obs_version, platform::kOsName, platform::kArchName);
}

}  // namespace hushmark::client
