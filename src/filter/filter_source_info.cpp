/*
 * Gathers the filter's callbacks into the record OBS registers, after a compile-time check that
 * the registered length ends exactly behind filter_remove.
 */
#include "src/filter/filter_source_info.hpp"

#include <cstddef>

#include "src/filter/filter_lifecycle.hpp"
#include "src/filter/filter_settings.hpp"
#include "src/filter/properties/filter_get_properties.hpp"

namespace hushmark::obs {

static_assert(offsetof(obs_source_info, filter_remove) + sizeof(obs_source_info::filter_remove) ==
                  kFilterSourceInfoSize,
              "filter_remove must end the registered part of obs_source_info");

obs_source_info filter_source_info() noexcept {
  // Value-initialised, so a callback not assigned below is null, which OBS takes as not provided.
  // One that lies after filter_remove would also need a larger kFilterSourceInfoSize.
  obs_source_info info{};
  info.id = kFilterId;
  info.type = OBS_SOURCE_TYPE_FILTER;
  info.output_flags = OBS_SOURCE_AUDIO;
  info.get_name = &filter_get_name;
  info.create = &filter_create;
  info.destroy = &filter_destroy;
  info.get_defaults = &filter_get_defaults;
  info.get_properties = &filter_get_properties;
  info.update = &filter_update;
  info.video_tick = &filter_video_tick_callback;
  info.filter_audio = &filter_audio_callback;
  info.load = &filter_load;
  info.filter_remove = &filter_remove;
  return info;
}

}  // namespace hushmark::obs
