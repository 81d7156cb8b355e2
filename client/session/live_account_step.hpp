#pragma once
// What a change of the account state does to a live connection.

#include <optional>

#include "client/auth/account_state.hpp"
#include "client/session/live_end.hpp"

namespace hushmark::client {

struct AccountStep {
  // Whether the filter's properties are rebuilt, to show the new account.
  bool refresh_properties = false;
  // None: the loop goes on.
  std::optional<LiveEnd> end;

  friend bool operator==(const AccountStep&, const AccountStep&) = default;
};

// `sender_alive`: whether the account-state cell still has its sender; when it is gone the
// plug-in is going away and the session ends. Otherwise anything but signed in (loading,
// signed out, linking) ends the connection with the status SignedOut.
AccountStep decide_account_change(bool sender_alive, const AccountState& state);

}  // namespace hushmark::client
