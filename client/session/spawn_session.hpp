#pragma once
// Starting a filter's session.

#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "client/session/plugin_shared.hpp"
#include "client/session/session_channels.hpp"
#include "client/session/session_config.hpp"
#include "client/session/session_handle.hpp"
#include "client/session/session_timings.hpp"
#include "client/session/source_host.hpp"

namespace hushmark::client {

// Builds the session and starts its task on a new strand of `executor`, detached: nothing
// waits for it; releasing the handle ends it. Waits for nothing; any thread.
SessionHandle spawn_session(asio::any_io_executor executor, SharedPluginShared shared,
                            SessionChannels channels, const SessionConfig& config,
                            std::shared_ptr<SourceHost> host, SessionTimings timings = {});

}  // namespace hushmark::client
