#pragma once
// The OBS callbacks that create, update, load, enable, detach and destroy one filter instance,
// and its display name. Each runs inside guarded_call (the name excepted) and returns at once
// for absent arguments.

#include <obs.h>

#include "src/filter/filter_state.hpp"

namespace hushmark::obs {

// A new instance, or null: no plug-in context, no audio rate, a rate the resampler refuses
// (logged), a run time already shut down (the module is unloading).
void* filter_create(obs_data_t* settings, obs_source_t* source) noexcept;
void filter_destroy(void* data) noexcept;
void filter_update(void* data, obs_data_t* settings) noexcept;
void filter_load(void* data, obs_data_t* settings) noexcept;
void filter_remove(void* data, obs_source_t* parent) noexcept;
// "Filter.Name" of the current locale, or the key.
const char* filter_get_name(void* type_data) noexcept;

// The handler of the filter source's own "enable" signal; data is the FilterState. Connected
// once at creation; disconnected once, whether filter_remove or filter_destroy comes first.
void on_filter_enable(void* data, calldata_t* call_data) noexcept;
void connect_enable(FilterState& state);
void disconnect_enable(FilterState& state);

// The audio and video-tick callbacks as OBS calls them, on the filter's record.
obs_audio_data* filter_audio_callback(void* data, obs_audio_data* audio) noexcept;
void filter_video_tick_callback(void* data, float seconds) noexcept;

}  // namespace hushmark::obs
