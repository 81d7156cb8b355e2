#pragma once
// The one way a session changes what it publishes.

#include "client/session/session.hpp"
#include "client/session/session_status.hpp"

namespace hushmark::client {

// Stores `status` unless it equals the published one (then nothing at all happens); after a
// change, logs "session {n}: {status}" (the status as of now) and asks the filter to rebuild
// its properties. Neither happens under the status lock. On the session's task.
void set_status(Session& session, SessionStatus status);

}  // namespace hushmark::client
