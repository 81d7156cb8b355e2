#pragma once
// What a live connection does first, once the service has accepted it with a plan.

#include <cstdint>
#include <string>

#include "client/auth/account_state.hpp"
#include "client/session/session_config.hpp"

namespace hushmark::client {

struct LiveStart {
  // No time is left: the connection is closed and the session halts (QuotaExhausted) at once,
  // without a status, a plan, telemetry or anything else below.
  bool quota_exhausted = false;
  // Unchecked audio is to be muted but the service never reports what it has heard, so the
  // hold could never move: it is lifted (none) instead, and `warning` says so.
  bool lift_hold = false;
  std::string warning{};
  // The info line "session {n} live: tier {tier}, {left} left".
  std::string live_line{};

  friend bool operator==(const LiveStart&, const LiveStart&) = default;
};

// `progress`: whether the service said it reports recognition progress.
LiveStart decide_live_start(std::uint64_t session, const Plan& plan, const SessionConfig& config,
                            bool progress);

}  // namespace hushmark::client
