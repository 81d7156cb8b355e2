#pragma once
// The outcome a live connection's end gives, with the policy deciding the back-off and the
// refusals.

#include <cstdint>
#include <optional>

#include "client/session/live_end.hpp"
#include "client/session/policy/session_outcome.hpp"

namespace hushmark::client {

// An outcome as it stands; the back-off step as Offline and any refusal but an expired token
// by the policy, raising `attempts` where they back off. None for an expired token: the caller
// runs on_auth_expired, which has to forget the refused token before it decides.
std::optional<SessionOutcome> outcome_of(const LiveEnd& end, std::uint64_t session,
                                         std::uint32_t& attempts);

}  // namespace hushmark::client
