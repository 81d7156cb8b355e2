#include "src/filter/audio/parent_slot.hpp"

namespace hushmark::obs {

bool ParentSlot::capture(obs_source_t* parent) {
  WeakSourceRef weak(obs_source_get_weak_source(parent));
  if (!weak) return false;
  {
    std::lock_guard lock(mutex_);
    weak_.swap(weak);
  }
  captured_.store(true, std::memory_order_release);
  return true;  // the replaced reference, if any, is released here, outside the lock
}

SourceRef ParentSlot::upgrade() const {
  std::lock_guard lock(mutex_);
  if (!weak_) return nullptr;
  return SourceRef(obs_weak_source_get_source(weak_.get()));
}

SourceRef parent_source(const ParentSlot& slot) {
  return slot.upgrade();
}

}  // namespace hushmark::obs
