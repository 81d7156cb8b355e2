#pragma once
// The filter's parent source, noted on the first audio buffer and shared with the code that
// asks OBS about the parent from other threads.
//
// The parent's name is kept here as a copy, followed through the parent's "rename" signal:
// OBS changes a source's name on its UI thread without a lock a reader could take, so the
// session's threads read this copy instead of asking OBS for the name.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <obs.h>

#include "src/lib/source_ref.hpp"

namespace hushmark::obs {

class ParentSlot {
 public:
  ParentSlot() = default;
  // Disconnects the rename handler from the parent while the parent still exists (a parent
  // that is gone took its signals with it).
  ~ParentSlot();
  ParentSlot(const ParentSlot&) = delete;
  ParentSlot& operator=(const ParentSlot&) = delete;

  // Whether a parent has been stored; read without the lock.
  bool parent_captured() const noexcept { return captured_.load(std::memory_order_acquire); }

  // Keeps a weak reference to parent (which the caller holds strongly), replacing any earlier one,
  // follows its renames and notes its current name. Returns false when OBS gives no weak
  // reference.
  bool capture(obs_source_t* parent);

  // A strong reference to the stored parent, or none when nothing is stored or it is gone.
  SourceRef upgrade() const;

  // The parent's name as OBS last announced it (invalid UTF-8 replaced); empty before a parent
  // was captured.
  std::string name() const;

 private:
  static void on_rename(void* data, calldata_t* call_data) noexcept;
  void disconnect_rename(obs_source_t* parent);
  void store_name(const char* name, bool from_signal);

  mutable std::mutex mutex_;  // the weak reference
  WeakSourceRef weak_;
  std::atomic<bool> captured_{false};

  mutable std::mutex name_mutex_;  // the name copy; never held across a call into OBS
  std::string name_;
  // Set by every rename signal: a name read from OBS before a signal must not overwrite the
  // name the signal brought.
  bool renamed_ = false;
};

using SharedParentSlot = std::shared_ptr<ParentSlot>;

// A strong reference to the parent stored in slot, or none.
SourceRef parent_source(const ParentSlot& slot);

}  // namespace hushmark::obs
