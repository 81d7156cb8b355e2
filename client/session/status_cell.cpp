/*
 * Keeps a status as it was stored, together with its time, and works out the time left only in the
 * copy given to a reader, so nothing has to tick in between.
 */
#include "client/session/status_cell.hpp"

#include <utility>
#include <variant>

namespace hushmark::client {

SessionStatus status_as_of(const SessionStatus& stored, std::chrono::steady_clock::time_point since,
                           std::chrono::steady_clock::time_point now) {
  const auto* active = std::get_if<SessionStatus::Active>(&stored.value);
  if (!active) return stored;
  // A reader takes its time before the lock, so a set in between can leave since later than now;
  // that counts as zero elapsed.
  const auto elapsed = now > since
                           ? std::chrono::duration_cast<std::chrono::nanoseconds>(now - since)
                           : std::chrono::nanoseconds::zero();
  SessionStatus::Active out = *active;
  // 60 s stored and read 45 s later gives 15 s; comparing before subtracting keeps a read after 70
  // s at 0.
  out.plan.remaining = elapsed >= active->plan.remaining ? std::chrono::nanoseconds::zero()
                                                         : active->plan.remaining - elapsed;
  return SessionStatus{std::move(out)};
}

// since_ may call now() here because clock_ is declared first and so already initialised.
StatusCell::StatusCell(Clock clock) : clock_(std::move(clock)), since_(now()) {}

std::chrono::steady_clock::time_point StatusCell::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

bool StatusCell::set(SessionStatus status) {
  // Read before locking, so the supplied clock function never runs under the mutex.
  const auto at = now();
  std::lock_guard lock(mutex_);
  if (status == status_) return false;
  status_ = std::move(status);
  since_ = at;
  return true;
}

SessionStatus StatusCell::snapshot() const {
  const auto at = now();
  SessionStatus stored;
  std::chrono::steady_clock::time_point since;
  {
    std::lock_guard lock(mutex_);
    stored = status_;
    since = since_;
  }
  return status_as_of(stored, since, at);
}

}  // namespace hushmark::client
