#pragma once
// Brings one video source's delay filters to the delay wanted for it.

#include <cstdint>
#include <optional>
#include <string_view>

#include <obs.h>

namespace hushmark::obs {

// The obs_source_enum_filters callback: adds a strong reference to child to the SourceRefList
// that param points to.
void collect_filters(obs_source_t* parent, obs_source_t* child, void* param) noexcept;

// Places, updates or removes the module's delay filter on the source with that UUID (see
// plan_video_delay). True when done or when nothing was to be done (an empty UUID, a source
// marked removed); false only when no source has that UUID.
//
// It takes no lock of its own: callers go through VideoSync, which never runs two of these at
// once.
bool apply_video_delay(std::string_view uuid, std::optional<std::int64_t> wanted_ms);

}  // namespace hushmark::obs
