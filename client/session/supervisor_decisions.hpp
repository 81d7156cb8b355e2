#pragma once
// What the supervisor decides between the I/O it performs: after an attempt's outcome, what to
// publish and how long to wait; in a wait, what each event does; for a halted session, whether
// to ask for the quota and what its answer means. Pure functions of their inputs.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "client/api/api_records.hpp"
#include "client/auth/service_client.hpp"
#include "client/session/policy/session_outcome.hpp"
#include "client/session/session_status.hpp"
#include "client/session/session_timings.hpp"

namespace hushmark::client {

// The two kinds of wait between attempts; they differ only in what the readiness tick and a
// settings change do.
enum class WaitKind { Status, BackOff };

struct PlannedWait {
  std::chrono::nanoseconds duration{0};
  WaitKind kind = WaitKind::Status;
  friend bool operator==(const PlannedWait&, const PlannedWait&) = default;
};

// What the supervisor does with an attempt's outcome, in this order: the hold, the halt record,
// the status, then the wait (none with `stop` false: the next attempt starts at once).
struct AfterOutcome {
  enum class Hold {
    Keep,  // unchanged
    None,  // lifted
    Rule,  // the hold rule over the current settings
  };
  Hold hold = Hold::Keep;
  std::optional<HaltReason> store_halt;  // the record to store (with the current e-mail)
  std::optional<SessionStatus> publish;
  std::optional<PlannedWait> wait;
  bool stop = false;
  friend bool operator==(const AfterOutcome&, const AfterOutcome&) = default;
};

AfterOutcome plan_after_outcome(const SessionOutcome& outcome, const SessionTimings& timings);

// The access token step of an attempt: none when a token came (the attempt goes on). A wait
// the service asked for is never shorter than the back-off base of the current attempt count,
// so that a wait of zero cannot turn attempt, refresh and retry into a tight loop.
std::optional<SessionOutcome> decide_after_access_token(const AccessTokenOutcome& outcome,
                                                        std::uint32_t attempts);

// The events a wait between attempts ends or goes on by.
enum class WaitEvent {
  Cancelled,
  Deadline,
  Wake,
  Tick,
  AccountChanged,
  SettingsChanged,
  Audio,
};

// What the wait does about one event. `source_closed`: the event's source has ended (the
// account-state sender or the settings sender is gone, the audio channel is closed and
// drained); `halt_held`: the session holds a halt record.
struct WaitDecision {
  enum class Then {
    Stop,
    NextAttempt,
    WaitAgain,
    // Run the readiness check: the next attempt when it gives a status, else wait again.
    NextAttemptUnlessReady,
  };
  Then then = Then::WaitAgain;
  bool take_recheck_flag = false;   // and forget the last quota check when it was set
  bool refresh_properties = false;  // ask the host to rebuild the filter's properties
  bool apply_settings = false;      // mark seen, copy, set the replay queue's delay
  bool apply_hold_rule = false;     // with the new settings' mute_unchecked
  bool push_audio = false;          // take one chunk into the replay queue
  friend bool operator==(const WaitDecision&, const WaitDecision&) = default;
};

WaitDecision decide_wait_event(WaitKind kind, WaitEvent event, bool source_closed, bool halt_held);

// A halted session of the same account asks for its quota when the user asked for a check
// (`recheck_requested`, the flag as taken) or when `debounce` or more has passed since the
// last request; a clock that reads earlier than that request counts as too soon.
bool halt_should_ask_quota(bool recheck_requested,
                           std::optional<std::chrono::steady_clock::time_point> last_quota_check,
                           std::chrono::steady_clock::time_point now,
                           std::chrono::nanoseconds debounce);

enum class HaltVerdict { GoOn, StayHalted };

// What the quota answer means for a halt of `reason`: no answer keeps it; a device limit on the
// free tier without purchased time keeps it whatever is left; otherwise time left ends it.
HaltVerdict halt_verdict_from_quota(HaltReason reason, const std::optional<QuotaInfo>& quota);

}  // namespace hushmark::client
