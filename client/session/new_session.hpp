#pragma once
// Building a session: its shared cells, its number and its task state.

#include <memory>
#include <utility>

#include "client/session/plugin_shared.hpp"
#include "client/session/session.hpp"
#include "client/session/session_channels.hpp"
#include "client/session/session_config.hpp"
#include "client/session/session_handle.hpp"
#include "client/session/session_timings.hpp"
#include "client/session/source_host.hpp"

namespace hushmark::client {

// The task state and the filter's handle of a new session, which reads Connecting. Takes the
// next number of the process (the first session is 1) and subscribes to the account state of
// the service client in `shared`, which must be set. Waits for nothing; any thread.
std::pair<Session, SessionHandle> new_session(SharedPluginShared shared, SessionChannels channels,
                                              const SessionConfig& config,
                                              std::shared_ptr<SourceHost> host,
                                              SessionTimings timings = {});

}  // namespace hushmark::client
