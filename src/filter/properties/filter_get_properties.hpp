#pragma once
// The filter's get_properties callback and the view it builds.

#include <obs.h>

namespace hushmark::obs {

struct FilterState;

// The whole view; without a filter record only the settings' lists. None when OBS cannot
// create a properties object.
obs_properties_t* build_properties(FilterState* state);

// build_properties of OBS's filter data (may be null) behind the callback guard; none after an
// internal failure.
obs_properties_t* filter_get_properties(void* data) noexcept;

// The "show_advanced" bool's modified callback: shows the advanced group exactly when the
// setting is true. Always asks OBS to refresh the view.
bool on_show_advanced_modified(obs_properties_t* props, obs_property_t* property,
                               obs_data_t* settings) noexcept;

}  // namespace hushmark::obs
