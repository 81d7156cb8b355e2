#pragma once
// Reporting a session's telemetry on its live connection.

#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "client/connection/live_connection.hpp"
#include "client/session/audio_types.hpp"
#include "client/session/telemetry_state.hpp"

namespace hushmark::client {

namespace asio = boost::asio;

// Takes what the filter's audio thread counted (faded frames and gaps, each reset to 0 in one
// atomic exchange) into `state`, then sends a TelemetryMessage when something changed since the
// last one. Never fails: a failed send is logged as "session {number}: telemetry send failed:
// {error}" and its amounts stay pending for the next message. The counts are taken before
// anything is awaited, so a caller that abandons the send loses nothing either. `state` and
// `connection` must outlive the returned task.
asio::awaitable<void> send_telemetry(TelemetryState& state, SharedCounter faded_frames,
                                     SharedCounter gaps, std::uint64_t number,
                                     LiveConnection& connection);

// The last telemetry of a connection, as it ends; the caller may give it a limit.
asio::awaitable<void> flush_telemetry(TelemetryState& state, SharedCounter faded_frames,
                                      SharedCounter gaps, std::uint64_t number,
                                      LiveConnection& connection);

}  // namespace hushmark::client
