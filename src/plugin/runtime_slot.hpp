#pragma once
// The one owner of the process's run time, so that unloading the module can take it out and
// shut it down while the plug-in context (which only has a handle) stays as it is.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "client/core/cancellation.hpp"
#include "client/core/runtime.hpp"

namespace hushmark::obs {

class RuntimeSlot {
 public:
  struct Held {
    std::shared_ptr<client::Runtime> runtime;
    client::CancellationToken stopping;  // cancelled before the run time is shut down
  };

  // Puts a run time in. One found there is cancelled and dropped (which shuts it down) after
  // the lock has been released.
  void put(std::shared_ptr<client::Runtime> runtime, client::CancellationToken stopping);
  // Takes the run time out; the slot is empty afterwards.
  std::optional<Held> take();
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Held> held_;
};

// The process's slot, filled by the plug-in context. Never destroyed: a run time still in it
// when the process exits (OBS ended without unloading the module) must not be joined, nor its
// tasks freed, after libobs has gone.
RuntimeSlot& process_runtime_slot();

// Takes the run time out of `slot` and, when there was one, cancels its token and shuts it
// down, waiting at most `limit` for its threads; tasks that have not ended are dropped. True
// when the slot was empty or every thread ended in time. A run time whose threads did not end
// in time is kept, never destroyed, so that nothing waits for them a second time.
bool shutdown_runtime_slot(RuntimeSlot& slot, std::chrono::milliseconds limit);

// The same for the process's slot, for the module's unload.
bool shutdown_runtime_slot(std::chrono::milliseconds limit);

}  // namespace hushmark::obs
