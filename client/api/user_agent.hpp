#pragma once
// The user agent of every request to the service and the site.

#include <string>
#include <string_view>

#include "version/module_version.hpp"

namespace hushmark::client {

// "Hushmark-OBS/{module} ({os} {arch}; OBS {obs_version})".
std::string make_user_agent(std::string_view obs_version, std::string_view os,
                            std::string_view arch);
// The same with this build's own operating-system and processor names.
std::string make_user_agent(std::string_view obs_version);

}  // namespace hushmark::client
