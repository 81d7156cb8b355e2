#pragma once
// One live connection that the service has just accepted, from its plan to its end: the plan
// and Active published, the buffered audio replayed, then the service's messages, the filter's
// audio, the watchdog, Pings, telemetry, the reconnect deadline and account and settings
// changes served one at a time until one of them ends the connection, which is then closed or
// let go as its outcome asks.

#include <boost/asio/awaitable.hpp>

#include "client/auth/account_state.hpp"
#include "client/connection/live_connection.hpp"
#include "client/session/policy/session_outcome.hpp"
#include "client/session/session.hpp"
#include "client/session/session_config.hpp"

namespace hushmark::client {

namespace asio = boost::asio;

// Runs on the session's strand; `session` lives in the caller's frame and outlives this.
// `progress`: whether the service reports recognition progress; `config`: the settings the
// connection was authenticated with. Every failure becomes the outcome.
asio::awaitable<SessionOutcome> run_live_connection(Session& session, LiveConnection connection,
                                                    Plan plan, bool progress, SessionConfig config);

}  // namespace hushmark::client
