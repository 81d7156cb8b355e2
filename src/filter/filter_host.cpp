/*
 * Turns weak references into strong ones for the length of a single question to OBS: filter_source
 * does it for the filter, parent_source for the parent held in the shared slot.
 */
#include "src/filter/filter_host.hpp"

#include <utility>

#include "src/filter/on_air_output.hpp"

namespace hushmark::obs {

FilterHost::FilterHost(SharedParentSlot parent, WeakSourceRef filter)
    : parent_(std::move(parent)), filter_(std::move(filter)) {}

SourceRef FilterHost::filter_source() const {
  if (!filter_) return nullptr;
  return SourceRef(obs_weak_source_get_source(filter_.get()));
}

bool FilterHost::filter_enabled() {
  SourceRef filter = filter_source();
  return filter && obs_source_enabled(filter.get());
}

bool FilterHost::parent_muted() {
  if (!parent_) return false;
  SourceRef parent = parent_source(*parent_);
  return parent && obs_source_muted(parent.get());
}

bool FilterHost::parent_on_air() {
  if (!parent_) return false;
  SourceRef parent = parent_source(*parent_);
  // An active parent is not enough: find_on_air_output must also set found.
  if (!parent || !obs_source_active(parent.get())) return false;
  bool found = false;
  obs_enum_outputs(&find_on_air_output, &found);
  return found;
}

// The name copy outlives the parent, so a strong reference is tried first; without that, a parent
// already gone would still give its last name.
std::string FilterHost::parent_name() {
  // The copy the parent's rename signal keeps: asking OBS from this thread would race a rename.
  if (!parent_ || !parent_source(*parent_)) return {};
  return parent_->name();
}

void FilterHost::refresh_properties() {
  if (SourceRef filter = filter_source()) obs_source_update_properties(filter.get());
}

}  // namespace hushmark::obs
