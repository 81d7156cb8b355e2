#pragma once
// The filter's properties callback.

#include <obs.h>

namespace hushmark::obs {

obs_properties_t* filter_get_properties(void* data) noexcept;

}  // namespace hushmark::obs
