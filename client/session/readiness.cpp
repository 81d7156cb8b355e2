/*
 * Decides whether a session may be live by testing conditions in a fixed order and returning the
 * status of the first that fails. The account comes first, then the host's answers, then the age
 * of the last audio, so reordering the tests changes which status is shown when several fail at
 * once.
 */
#include "client/session/readiness.hpp"

namespace hushmark::client {

namespace {

// The account's part of the decision, taken from one read of the cell, whose lock is not
// held while the host is asked anything.
std::optional<SessionStatus> account_readiness(const LatestValueReceiver<AccountState>& account) {
  const AccountState state = account.snapshot();
  if (state.is<AccountState::SignedIn>()) return std::nullopt;
  if (state.is<AccountState::Loading>()) return SessionStatus{SessionStatus::Connecting{}};
  return SessionStatus{SessionStatus::SignedOut{}};
}

}  // namespace

std::optional<SessionStatus> check_readiness(
    const LatestValueReceiver<AccountState>& account, SourceHost& host, bool always_active,
    std::optional<std::chrono::steady_clock::time_point> last_arrival,
    std::chrono::steady_clock::time_point now, std::chrono::nanoseconds no_audio_after) {
  if (auto status = account_readiness(account)) return status;
  if (!host.filter_enabled()) return SessionStatus{SessionStatus::Disabled{}};
  if (host.parent_muted()) return SessionStatus{SessionStatus::Standby{}};
  // The flag waives only the on-air test: a muted parent has already given Standby.
  if (!always_active && !host.parent_on_air()) return SessionStatus{SessionStatus::Standby{}};
  // The missing arrival is tested first because the subtraction dereferences it. With a limit of 5
  // s, audio exactly 5 s old already gives NoAudio.
  if (!last_arrival || now - *last_arrival >= no_audio_after)
    return SessionStatus{SessionStatus::NoAudio{}};
  return std::nullopt;
}

std::optional<std::string> current_account_email(const LatestValueReceiver<AccountState>& account) {
  const AccountState state = account.snapshot();
  // The pointer leads into the local snapshot, so the e-mail has to leave as a copy.
  if (const auto* signed_in = state.get<AccountState::SignedIn>()) return signed_in->email;
  return std::nullopt;
}

}  // namespace hushmark::client
