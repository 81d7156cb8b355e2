#pragma once
// What a session does after a failed connection attempt or a refusal from the live service.
// These run on the session's task and change only that session's attempt counter.

#include <chrono>
#include <cstdint>
#include <optional>

#include "client/connection/live_connect_error.hpp"
#include "client/connection/refusal_reason.hpp"
#include "client/session/policy/session_outcome.hpp"

namespace hushmark::client {

// Fixed waits, without jitter: the service tells us exactly what it wants here.
inline constexpr std::chrono::nanoseconds kTooManyConnectionsWait = std::chrono::seconds(15);
inline constexpr std::chrono::nanoseconds kSessionExistsWait = std::chrono::seconds(3);

// The outcome after connect_and_auth failed with `error` (the caller has logged the failure).
// None only for a refusal of the access token: the caller then runs on_auth_expired, which has
// to forget the token first.
std::optional<SessionOutcome> decide_after_connect_error(std::uint64_t session,
                                                         const LiveConnectError& error,
                                                         std::uint32_t& attempts);

// The outcome after the service refused the session, at authentication or while live. An
// expired token belongs to on_auth_expired; given one anyway, this backs off as
// ServerUnavailable, so that a refused token is never retried in a tight loop.
SessionOutcome decide_after_refusal(std::uint64_t session, const RefusalReason& reason,
                                    std::uint32_t& attempts);

}  // namespace hushmark::client
