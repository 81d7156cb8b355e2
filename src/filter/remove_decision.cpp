/*
 * Decides by comparing the record's flags, without calling OBS itself.
 */
#include "src/filter/remove_decision.hpp"

namespace hushmark::obs {

bool reapply_video_sync_on_remove(const ParentOnRemove& parent) noexcept {
  if (!parent.given) return false;
  return parent.referenced != parent.removed;
}

}  // namespace hushmark::obs
