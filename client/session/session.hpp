#pragma once
// The state of one session's task: built by new_session, then owned by the task alone except
// for the cells it shares with its filter (status, settings, wake-up, quota re-check flag,
// cancellation) and with the service client (account state).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/auth/account_state.hpp"
#include "client/core/cancellation.hpp"
#include "client/core/latest_value.hpp"
#include "client/core/wake_signal.hpp"
#include "client/session/plugin_shared.hpp"
#include "client/session/replay_queue.hpp"
#include "client/session/session_channels.hpp"
#include "client/session/session_config.hpp"
#include "client/session/session_status.hpp"
#include "client/session/session_timings.hpp"
#include "client/session/source_host.hpp"
#include "client/session/status_cell.hpp"
#include "client/session/telemetry_state.hpp"

namespace hushmark::client {

// Kept while a session is halted: whose quota ran out, and why.
struct HaltRecord {
  std::optional<std::string> email;  // the account signed in when the session halted
  HaltReason reason = HaltReason::QuotaExhausted;
  friend bool operator==(const HaltRecord&, const HaltRecord&) = default;
};

// Set by the properties' check-quota button, taken (exchanged with false) by the session.
using SharedFlag = std::shared_ptr<std::atomic<bool>>;

struct Session {
  using TimePoint = std::chrono::steady_clock::time_point;

  SessionChannels channels;
  ReplayQueue replay;
  std::optional<HaltRecord> halt;
  std::optional<TimePoint> last_quota_check;
  std::optional<TimePoint> last_auth_expired;
  // The access token the live connection authenticated with: the one to forget when the
  // service refuses it while live. Set before the connection is handed to the live loop.
  std::string access_token;
  TelemetryState telemetry;
  SharedPluginShared shared;
  std::shared_ptr<SourceHost> host;
  // Closed once the filter has released its handle.
  LatestValueReceiver<SessionConfig> settings_rx;
  LatestValueReceiver<AccountState> account_rx;
  SharedStatusCell status;
  WakeSignal wake;
  SharedFlag quota_recheck;
  CancellationToken cancel;
  std::uint64_t number = 0;
  // Back-offs since the session started or since the last connection that lasted long enough.
  std::uint32_t attempts = 0;
  // Every wait of the session and its clock; also the status cell's clock.
  SessionTimings timings;
};

}  // namespace hushmark::client
