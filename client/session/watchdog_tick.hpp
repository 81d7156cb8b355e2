#pragma once
// The live loop's check every half second: the session must still be ready, and the service
// must not have gone silent.

#include <chrono>
#include <cstdint>
#include <optional>

#include "client/session/live_end.hpp"
#include "client/session/session_status.hpp"
#include "client/session/stream/audio_stream.hpp"

namespace hushmark::client {

// `readiness`: the status the readiness check gave, none while the session is ready.
// `last_message`: when the last sign of life from the service arrived; a time after `now`
// counts as just now. Silent means more than `silence_limit` without one.
std::optional<LiveEnd> decide_watchdog_tick(std::optional<SessionStatus> readiness,
                                            std::chrono::steady_clock::time_point now,
                                            std::chrono::steady_clock::time_point last_message,
                                            std::chrono::nanoseconds silence_limit,
                                            std::uint64_t session);

// The replay reads no message from the service, and the watchdog's first tick is due as soon
// as it ends, so a replay longer than the silence limit would make a healthy service look
// silent. The silence rule therefore counts from the end of the replay: the loop calls this
// once, when the replay is done and before its first pass.
inline void start_silence_clock(AudioStream& stream,
                                std::chrono::steady_clock::time_point replay_end) noexcept {
  stream.note_message(replay_end);
}

}  // namespace hushmark::client
