#pragma once
// What ends an attempt or a live connection, and so what the session does next.

#include <chrono>
#include <variant>

#include "client/session/session_status.hpp"

namespace hushmark::client {

struct SessionOutcome {
  // Show the status (the hold is lifted) and try again shortly.
  struct EnterStatus {
    SessionStatus status;
    friend bool operator==(const EnterStatus&, const EnterStatus&) = default;
  };
  // Try again at once, without a status or a wait.
  struct ReconnectNow {
    friend bool operator==(const ReconnectNow&, const ReconnectNow&) = default;
  };
  // Show Retrying with the reason and wait `after`.
  struct Retry {
    std::chrono::nanoseconds after{0};
    Problem reason = Problem::Offline;
    friend bool operator==(const Retry&, const Retry&) = default;
  };
  // Stop trying until the quota allows again.
  struct Halt {
    HaltReason reason = HaltReason::QuotaExhausted;
    friend bool operator==(const Halt&, const Halt&) = default;
  };
  // End the session.
  struct Stop {
    friend bool operator==(const Stop&, const Stop&) = default;
  };

  std::variant<EnterStatus, ReconnectNow, Retry, Halt, Stop> value{Stop{}};

  friend bool operator==(const SessionOutcome&, const SessionOutcome&) = default;
};

}  // namespace hushmark::client
