#pragma once
// The log target of the module's once-per-process part: the plug-in context and the update check.

#include <string_view>

namespace hushmark::obs {

inline constexpr std::string_view kPluginLogTarget = "obs_hushmark::plugin";

}  // namespace hushmark::obs
