#pragma once
// How a live connection ends once its outcome is chosen.

#include <chrono>

#include "client/session/policy/session_outcome.hpp"

namespace hushmark::client {

enum class FinalTelemetry {
  None,     // nothing is sent
  Awaited,  // sent to its end (each send has its own limit)
  Limited,  // given the final-telemetry limit, then abandoned; what it did not send stays pending
};

enum class ConnectionEnd {
  Close,    // a Close, awaited within the close limit
  Release,  // let go without a Close: the service is gone, or the session ends
};

struct Finishing {
  FinalTelemetry telemetry = FinalTelemetry::None;
  ConnectionEnd connection = ConnectionEnd::Close;
  // Whether a quota check is started (on its own; nothing waits for it) after the connection
  // ended.
  bool quota_check = false;

  friend bool operator==(const Finishing&, const Finishing&) = default;
};

Finishing finishing_for(const SessionOutcome& outcome);

// Whether the connection lasted long enough (`after`, 60 s) to start the back-off over: the
// attempt counter goes back to 0 once the outcome, and any back-off delay in it, was chosen.
bool resets_attempts(std::chrono::steady_clock::time_point live_since,
                     std::chrono::steady_clock::time_point now, std::chrono::nanoseconds after);

}  // namespace hushmark::client
