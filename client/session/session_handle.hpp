#pragma once
// All that a filter keeps of its session. Releasing it (destroying it, or assigning another
// handle to it) cancels the session, which then ends at its next wait, and drops the settings
// cell's sending end, which the session also sees as the end. Any thread.

#include <atomic>
#include <memory>

#include "client/core/cancellation.hpp"
#include "client/core/latest_value.hpp"
#include "client/core/wake_signal.hpp"
#include "client/session/session_config.hpp"
#include "client/session/session_status.hpp"
#include "client/session/status_cell.hpp"

namespace hushmark::client {

class SessionHandle {
 public:
  SessionHandle(LatestValueSender<SessionConfig> settings, SharedStatusCell status, WakeSignal wake,
                std::shared_ptr<std::atomic<bool>> quota_recheck, CancellationToken cancel);
  SessionHandle(SessionHandle&&) noexcept = default;
  SessionHandle& operator=(SessionHandle&& other) noexcept;
  SessionHandle(const SessionHandle&) = delete;
  SessionHandle& operator=(const SessionHandle&) = delete;
  ~SessionHandle();

  // Stores the settings in any case; notifies the session only when they differ from the
  // stored ones in any field (word lists compared element by element, in order). True when it
  // notified.
  bool update_settings(SessionConfig config);
  // The published status as of now (an Active plan's time left counted down); Connecting
  // until the session first publishes.
  SessionStatus status_snapshot() const;
  // Ends one wait of the session; kept (one at most) when the session is not waiting.
  void wake() const;
  // Makes the halted session ask for its quota at its next look, then wakes it.
  void request_quota_recheck() const;

 private:
  struct Shares {
    LatestValueSender<SessionConfig> settings;
    SharedStatusCell status;
    WakeSignal wake;
    std::shared_ptr<std::atomic<bool>> quota_recheck;
    CancellationToken cancel;
  };
  void release() noexcept;

  // None once moved from or released.
  std::unique_ptr<Shares> shares_;
};

}  // namespace hushmark::client
