#pragma once
// Whether anything that is streamed or recorded is running: the outputs OBS has that only
// preview or buffer (the replay buffer, the virtual camera, the AJA and DeckLink previews) do
// not count.

#include <string_view>

#include <obs.h>

namespace hushmark::obs {

// False for the empty id and the ids of the outputs that do not put a source on air.
bool counts_as_on_air(std::string_view output_id) noexcept;

// The obs_enum_outputs callback; data is a bool* "found". Sets it and stops the enumeration at
// the first active output whose id counts as on air.
bool find_on_air_output(void* data, obs_output_t* output) noexcept;

}  // namespace hushmark::obs
