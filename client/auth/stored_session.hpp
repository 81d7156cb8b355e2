#pragma once
// The saved form of a signed-in session: the refresh token and the account's e-mail. The
// access token is never saved.

#include <expected>
#include <string>
#include <string_view>

#include "client/core/json_reader.hpp"

namespace hushmark::client {

struct StoredSession {
  std::string refresh_token;
  std::string email;  // possibly empty

  bool operator==(const StoredSession&) const = default;
};

// {"refresh_token":"…","email":"…"}: compact, keys in this order, standard JSON escapes.
std::string serialize_stored_session(const StoredSession& session);

// Both keys must be present as texts, each once; other keys are ignored; nothing but white
// space may follow. The error is the reader's description, ending in the line and column.
std::expected<StoredSession, JsonError> read_stored_session(std::string_view text);

}  // namespace hushmark::client
