#pragma once
// The list of video sources the filter can keep in step with its delayed audio.

#include <optional>
#include <string>
#include <vector>

#include <obs.h>

#include "src/filter/properties/string_list.hpp"
#include "src/lib/source_ref.hpp"

namespace hushmark::obs {

// A source as the list names it: its name and UUID.
struct SourceEntry {
  std::string name;
  std::string uuid;
};

// obs_enum_sources callback: keeps a strong reference to every source with both asynchronous
// and video output in `param` (a SourceRefList); always goes on.
bool collect_async_video_sources(void* param, obs_source_t* source) noexcept;

// The asynchronous video sources in OBS's order, their references released.
std::vector<SourceEntry> async_video_sources();

// (None, ""), the sources (the parent's, found by UUID, as "this source"), and the configured
// UUID as missing when no item has it as its value.
std::vector<ListItem> video_source_items(const std::vector<SourceEntry>& sources,
                                         const std::optional<std::string>& parent_uuid,
                                         const std::string& configured);

// Whether the list is shown at all.
bool video_source_list_shown(const std::vector<SourceEntry>& sources,
                             const std::string& configured);

}  // namespace hushmark::obs
