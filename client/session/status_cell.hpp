#pragma once
// A session's published status and since when it holds, shared by the session (which changes
// it) and its handle (which OBS threads read). The lock is held only to copy, never across a
// wait, a log call or a call into OBS.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "client/session/session_status.hpp"

namespace hushmark::client {

// `stored` as it reads at `now` when it was stored at `since`: an Active plan's time left
// counts down (a clock that reads earlier than `since` counts as no time passed) and stops at
// 0; every other status reads as stored.
SessionStatus status_as_of(const SessionStatus& stored, std::chrono::steady_clock::time_point since,
                           std::chrono::steady_clock::time_point now);

class StatusCell {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Connecting, since now by `clock` (steady_clock when empty). The clock may be called from
  // any thread.
  explicit StatusCell(Clock clock = {});

  // Stores `status` with the current time, unless it equals the stored one (then the time
  // stays too). True when it stored.
  bool set(SessionStatus status);
  // The stored status as of now.
  SessionStatus snapshot() const;

 private:
  std::chrono::steady_clock::time_point now() const;

  Clock clock_;
  mutable std::mutex mutex_;
  SessionStatus status_;
  std::chrono::steady_clock::time_point since_;
};

using SharedStatusCell = std::shared_ptr<StatusCell>;

}  // namespace hushmark::client
