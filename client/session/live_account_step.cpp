/*
 * Maps the account state to the live connection's next step.
 */
#include "client/session/live_account_step.hpp"

#include <variant>

namespace hushmark::client {

AccountStep decide_account_change(bool sender_alive, const AccountState& state) {
  // Checked before the state, so a SignedIn value left behind by a vanished sender still stops the
  // session.
  if (!sender_alive) return AccountStep{false, LiveEnd::stop()};
  if (std::holds_alternative<AccountState::SignedIn>(state.value)) return AccountStep{true, {}};
  return AccountStep{true, LiveEnd::outcome(SessionOutcome{SessionOutcome::EnterStatus{
                               SessionStatus{SessionStatus::SignedOut{}}}})};
}

}  // namespace hushmark::client
