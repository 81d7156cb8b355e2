#include "client/session/watchdog_tick.hpp"

#include <utility>

#include <fmt/format.h>

namespace hushmark::client {

std::optional<LiveEnd> decide_watchdog_tick(std::optional<SessionStatus> readiness,
                                            std::chrono::steady_clock::time_point now,
                                            std::chrono::steady_clock::time_point last_message,
                                            std::chrono::nanoseconds silence_limit,
                                            std::uint64_t session) {
  if (readiness) {
    return LiveEnd::outcome(SessionOutcome{SessionOutcome::EnterStatus{std::move(*readiness)}});
  }
  const auto silent_for =
      now > last_message ? now - last_message : std::chrono::steady_clock::duration::zero();
  if (silent_for > silence_limit) {
    return LiveEnd::back_off_offline(fmt::format("session {}: server went silent", session));
  }
  return std::nullopt;
}

}  // namespace hushmark::client
