/*
 * Runs the readiness, account and hold rules for a Session by drawing their inputs from its
 * fields, with the settings read afresh at each call.
 */
#include "client/session/session_readiness.hpp"

#include "client/session/readiness.hpp"

namespace hushmark::client {

std::optional<SessionStatus> check_readiness(Session& session) {
  const bool always_active = session.settings_rx.snapshot().always_active;
  return check_readiness(session.account_rx, *session.host, always_active,
                         session.replay.last_arrival(), session.timings.now(),
                         session.timings.no_audio_after);
}

std::optional<std::string> current_account_email(const Session& session) {
  return current_account_email(session.account_rx);
}

void apply_hold_rule(HoldPosition& hold, bool mute_unchecked) noexcept {
  if (!mute_unchecked) {
    hold.store(HoldPosition::kNoHold);
  } else if (hold.load() < 0) {
    // Only a negative hold, which counts as none, gets here; one at 4800 stays, so applying the
    // rule again never moves it back to 0.
    hold.store(0);
  }
}

void apply_hold_rule(Session& session) {
  apply_hold_rule(*session.channels.hold, session.settings_rx.snapshot().mute_unchecked);
}

}  // namespace hushmark::client
