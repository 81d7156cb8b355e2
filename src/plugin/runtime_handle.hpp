#pragma once
// What the plug-in context keeps of its run time: a way to reach it while it exists, never a
// share in it. The run time itself is owned by the RuntimeSlot, so that unloading the module
// can take it out and shut it down.

#include <memory>
#include <utility>

#include "client/core/cancellation.hpp"
#include "client/core/runtime.hpp"

namespace hushmark::obs {

class RuntimeHandle {
 public:
  RuntimeHandle(std::weak_ptr<client::Runtime> runtime, client::CancellationToken stopping)
      : runtime_(std::move(runtime)), stopping_(std::move(stopping)) {}

  // The run time to start tasks on; none once it has been shut down and released. Hold the
  // result only while starting a task: tasks keep executors, never the run time.
  std::shared_ptr<client::Runtime> lock() const { return runtime_.lock(); }

  // Cancelled when the module unloads, just before the run time is shut down, so that tasks
  // that watch it end by themselves instead of being dropped where they stand.
  const client::CancellationToken& stopping() const { return stopping_; }

 private:
  std::weak_ptr<client::Runtime> runtime_;
  client::CancellationToken stopping_;
};

}  // namespace hushmark::obs
