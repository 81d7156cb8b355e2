#pragma once
// Whether a filter leaving its parent brings its video source's delay filter up to date. The
// filter is removed from a source that lives on (the delay filter then follows the remaining
// filters), or its source is going away with everything on it (nothing to follow): OBS tells
// the two apart by whether the parent can still be referenced and whether it is marked removed.

namespace hushmark::obs {

struct ParentOnRemove {
  bool given = false;       // OBS named the parent the filter leaves
  bool referenced = false;  // a strong reference to it could be taken
  bool removed = false;     // obs_source_removed
};

// Re-applied for a referenced parent not marked removed, and for a parent that can no longer
// be referenced but is marked removed; never without a parent.
bool reapply_video_sync_on_remove(const ParentOnRemove& parent) noexcept;

}  // namespace hushmark::obs
