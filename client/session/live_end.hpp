#pragma once
// How a piece of the live loop's work ends its connection. Most ends are outcomes as they
// stand; a back-off and a refusal still need the session's attempt counter (and, for an
// expired token, the service client), which the loop hands to the policy to get the outcome.

#include <string>
#include <utility>
#include <variant>

#include "client/connection/refusal_reason.hpp"
#include "client/session/policy/session_outcome.hpp"

namespace hushmark::client {

struct LiveEnd {
  // The back-off step with the problem Offline: the attempt counter is raised and the outcome
  // is a retry after the delay for the new count.
  struct BackOffOffline {
    friend bool operator==(const BackOffOffline&, const BackOffOffline&) = default;
  };
  // The service no longer accepts the access token: the policy's handling of an expired token.
  struct AuthExpired {
    friend bool operator==(const AuthExpired&, const AuthExpired&) = default;
  };
  // Any other refusal, for the policy's decision after a refusal.
  struct Refused {
    RefusalReason reason;
    friend bool operator==(const Refused&, const Refused&) = default;
  };

  std::variant<SessionOutcome, BackOffOffline, AuthExpired, Refused> how;
  // Logged as a warning when the connection ends this way; empty when nothing is logged.
  std::string warning{};

  static LiveEnd outcome(SessionOutcome outcome, std::string warning = {}) {
    return LiveEnd{std::move(outcome), std::move(warning)};
  }
  static LiveEnd stop() { return outcome(SessionOutcome{SessionOutcome::Stop{}}); }
  static LiveEnd reconnect_now(std::string warning = {}) {
    return outcome(SessionOutcome{SessionOutcome::ReconnectNow{}}, std::move(warning));
  }
  static LiveEnd back_off_offline(std::string warning = {}) {
    return LiveEnd{BackOffOffline{}, std::move(warning)};
  }

  friend bool operator==(const LiveEnd&, const LiveEnd&) = default;
};

}  // namespace hushmark::client
