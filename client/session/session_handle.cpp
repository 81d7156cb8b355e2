/*
 * Holds a filter's ends of the cells it shares with its session, and cancels that session when the
 * handle is released, overwritten or destroyed. A null `shares_` marks a handle that was released
 * or moved from, and every call on one is harmless.
 */
#include "client/session/session_handle.hpp"

#include <utility>

namespace hushmark::client {

SessionHandle::SessionHandle(LatestValueSender<SessionConfig> settings, SharedStatusCell status,
                             WakeSignal wake, std::shared_ptr<std::atomic<bool>> quota_recheck,
                             CancellationToken cancel)
    : shares_(
          std::make_unique<Shares>(Shares{std::move(settings), std::move(status), std::move(wake),
                                          std::move(quota_recheck), std::move(cancel)})) {}

// The session held so far is cancelled before the other one is taken over. Without the self check,
// release() would end the very session being kept.
SessionHandle& SessionHandle::operator=(SessionHandle&& other) noexcept {
  if (this != &other) {
    release();
    shares_ = std::move(other.shares_);
  }
  return *this;
}

SessionHandle::~SessionHandle() {
  release();
}

// Can be repeated: the first call empties `shares_`, so later ones return at once.
void SessionHandle::release() noexcept {
  if (!shares_) return;
  // Cancelled before the settings cell closes, so that a session woken by either finds
  // itself cancelled.
  shares_->cancel.cancel();
  shares_.reset();
}

bool SessionHandle::update_settings(SessionConfig config) {
  if (!shares_) return false;
  return shares_->settings.send(std::move(config));
}

SessionStatus SessionHandle::status_snapshot() const {
  if (!shares_) return SessionStatus{};
  return shares_->status->snapshot();
}

void SessionHandle::wake() const {
  if (shares_) shares_->wake.notify();
}

void SessionHandle::request_quota_recheck() const {
  if (!shares_) return;
  // Stored before the wake-up, so that the session it wakes finds the request.
  shares_->quota_recheck->store(true);
  shares_->wake.notify();
}

}  // namespace hushmark::client
