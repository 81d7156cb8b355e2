#pragma once
// The once-per-process part of the module that everything networked hangs on: the run time,
// the HTTP API client with the module's user agent, the saved-session store, the service
// client, the record every session shares, and the update check.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/core/runtime.hpp"
#include "client/session/plugin_shared.hpp"
#include "src/plugin/runtime_handle.hpp"
#include "src/plugin/runtime_slot.hpp"
#include "src/plugin/update_check.hpp"
#include "src/plugin/update_slot.hpp"

namespace hushmark::obs {

// Present when `runtime` is set; an absent context has none of its fields. The service client
// keeps executors of the run time, so a context must not be destroyed once its run time has been
// shut down (the process's never is).
struct PluginContext {
  std::optional<RuntimeHandle> runtime;
  client::SharedPluginShared shared;
  std::shared_ptr<UpdateSlot> update_slot;

  bool present() const noexcept { return runtime.has_value(); }
};

// What building the context takes from outside. The defaults are the module's own; tests
// replace some to build contexts of their own next to the process's.
struct PluginContextOptions {
  using RuntimeFactory =
      std::function<std::expected<std::shared_ptr<client::Runtime>, std::string>()>;

  // Receives the run time; the process's slot when null.
  RuntimeSlot* slot = nullptr;
  // Two threads named "hushmark-net" and a pool for blocking work when empty.
  RuntimeFactory make_runtime;
  // OBS's version text before it is read (obs_get_version_string when empty).
  std::function<const char*()> obs_version_string;
  std::chrono::steady_clock::duration update_first_wait = kUpdateCheckDelay;
};

// Builds the context step by step, logging each failure once under "obs_hushmark::plugin":
// the run time, the endpoints, the user agent, the HTTP API client, the update slot and its
// check (the run time's first task), the saved-session store, the service client (with the
// current site language), the live slot, the shared record; then the run time goes into the
// slot, an older version's token file is removed and "started, service at {site}" is logged.
// A run time or HTTP client that cannot be built gives the absent context, with no run time
// left behind.
PluginContext init_plugin_context(const PluginContextOptions& options);
PluginContext init_plugin_context();

}  // namespace hushmark::obs
