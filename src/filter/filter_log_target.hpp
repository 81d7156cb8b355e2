#pragma once

namespace hushmark::obs {

// The log target of the filter's lifecycle.
inline constexpr const char* kFilterLogTarget = "obs_hushmark::filter";

}  // namespace hushmark::obs
