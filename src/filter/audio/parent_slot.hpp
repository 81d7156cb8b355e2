#pragma once
// The filter's parent source, noted on the first audio buffer and shared with the code that
// asks OBS about the parent from other threads.

#include <atomic>
#include <memory>
#include <mutex>

#include "src/lib/source_ref.hpp"

namespace hushmark::obs {

class ParentSlot {
 public:
  // Whether a parent has been stored; read without the lock.
  bool parent_captured() const noexcept { return captured_.load(std::memory_order_acquire); }

  // Keeps a weak reference to parent (which the caller holds strongly), replacing any earlier one.
  // Returns false when OBS gives no weak reference.
  bool capture(obs_source_t* parent);

  // A strong reference to the stored parent, or none when nothing is stored or it is gone.
  SourceRef upgrade() const;

 private:
  mutable std::mutex mutex_;
  WeakSourceRef weak_;
  std::atomic<bool> captured_{false};
};

using SharedParentSlot = std::shared_ptr<ParentSlot>;

// A strong reference to the parent stored in slot, or none.
SourceRef parent_source(const ParentSlot& slot);

}  // namespace hushmark::obs
