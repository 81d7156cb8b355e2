#pragma once
// The once-initialised home of the plug-in context: built by the first thread that asks for it
// (others asking meanwhile wait for that build) and then handed out to every caller, present or
// absent, for the rest of the process.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "src/plugin/plugin_context.hpp"

namespace hushmark::obs {

class PluginContextCell {
 public:
  // The context, built with `build` by the first call. A build that throws leaves the cell
  // unbuilt, to be tried again by the next call.
  const PluginContext& force(const std::function<PluginContext()>& build);
  // The context once it has been built; null before. Never builds.
  const PluginContext* built() const noexcept { return built_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::optional<PluginContext> context_;
  std::atomic<const PluginContext*> built_{nullptr};
};

// The process's context, built with init_plugin_context() on the first call (a filter's
// creation or a properties build with a filter). Never destroyed: the tasks still pending on
// the run time when OBS exits hold references into libobs that must not be released after OBS
// has shut down.
const PluginContext& plugin_context();

// The process's context if it has been built, else null; never builds it (the locale handler).
const PluginContext* built_plugin_context() noexcept;

}  // namespace hushmark::obs
