#pragma once
// One attempt to go live: readiness, the halt, the live slot, the hold, a token, the
// connection and the live loop, each step able to end it with an outcome.

#include <boost/asio/awaitable.hpp>

#include "client/session/policy/session_outcome.hpp"
#include "client/session/session.hpp"

namespace hushmark::client {

// Whatever it gives, the live slot, the token and the attempt's settings copy are released
// before it returns. On the session's strand.
asio::awaitable<SessionOutcome> run_attempt(Session& session);

}  // namespace hushmark::client
