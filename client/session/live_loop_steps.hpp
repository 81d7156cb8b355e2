#pragma once
// The live loop's timer and settings work on the session's own records: the readiness check
// with the silence rule every half second, and a settings change applied to the running
// connection.

#include <optional>

#include "client/session/policy/session_outcome.hpp"
#include "client/session/session.hpp"
#include "client/session/stream/audio_stream.hpp"

namespace hushmark::client {

// Readiness, then silence: the status to enter, a back-off (the warning logged and the attempt
// counter raised), or none while the connection may go on.
std::optional<SessionOutcome> watchdog_tick(Session& session, AudioStream& stream);

// `sender_alive`: whether the settings cell still has its sender (the filter's handle). The
// current settings are marked seen; the replay delay, the telemetry's video values, the hold
// and the reconnect deadline follow them. Gives Stop once the sender is gone, otherwise none.
std::optional<SessionOutcome> apply_live_settings(Session& session, AudioStream& stream,
                                                  bool sender_alive);

}  // namespace hushmark::client
