#pragma once
// The readiness check and the signed-in e-mail as a session asks them, and the hold rule it
// applies at the start of an attempt and on a halt.

#include <optional>
#include <string>

#include "client/session/audio_types.hpp"
#include "client/session/session.hpp"
#include "client/session/session_status.hpp"

namespace hushmark::client {

// check_readiness over the session's account cell, host, current `always_active`, newest
// audio arrival, clock and no-audio limit. Calls into the host: on the run time's threads.
std::optional<SessionStatus> check_readiness(Session& session);

std::optional<std::string> current_account_email(const Session& session);

// With `mute_unchecked`, a hold of none becomes 0 and a set hold stays; without, the hold is
// lifted. One atomic store of the final value, or none at all.
void apply_hold_rule(HoldPosition& hold, bool mute_unchecked) noexcept;

// The hold rule over the settings cell's current value.
void apply_hold_rule(Session& session);

}  // namespace hushmark::client
