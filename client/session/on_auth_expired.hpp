#pragma once
// After the live service refused the session's access token: make the service client drop it,
// so the next attempt connects with a fresh one, then decide how soon that attempt may be.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "client/session/policy/session_outcome.hpp"
#include "client/session/session_timings.hpp"

namespace hushmark::client {

class ServiceClient;

// Forgets `token` in `client` and waits until that is done, then gives
// decide_after_auth_expired over the session's `last_auth_expired` and `attempts`, at
// `timings.now()` with `timings.auth_expired_window`.
//
// `client`, `last_auth_expired` and `attempts` are referenced across the wait: they must
// outlive the coroutine. The session awaits it at once from its own task, on fields of its own
// state, which satisfies that; never start it detached.
asio::awaitable<SessionOutcome> on_auth_expired(
    ServiceClient& client, std::string token,
    std::optional<std::chrono::steady_clock::time_point>& last_auth_expired,
    std::uint32_t& attempts, SessionTimings timings);

}  // namespace hushmark::client
