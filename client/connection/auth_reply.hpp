#pragma once
// The service's first Text message on a live connection: the verdict on the authentication.

#include <expected>
#include <string_view>

#include "client/auth/account_state.hpp"
#include "client/connection/live_connect_error.hpp"

namespace hushmark::client {

struct AuthReply {
  Plan plan;              // the account's tier and time left
  bool progress = false;  // whether the service will report how far it has recognised
  friend bool operator==(const AuthReply&, const AuthReply&) = default;
};

// AuthOk admits; AuthError and QuotaExceeded refuse; anything else, readable or not, is a
// protocol fault that shows what came instead.
std::expected<AuthReply, LiveConnectError> read_auth_reply(std::string_view text);

}  // namespace hushmark::client
