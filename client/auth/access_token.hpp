#pragma once
// The signed-in session as kept in memory, the cached access token, and when it is replaced.
// The token's signature is never checked: its claims only schedule the refresh.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/api/api_records.hpp"

namespace hushmark::client {

struct Claims {
  std::uint64_t exp = 0;
  std::optional<std::uint64_t> iat;
};

// The claims of the token's payload (its second part, strict base64url, JSON); none when
// unreadable.
std::optional<Claims> decode_jwt_claims(std::string_view token);

inline constexpr std::chrono::seconds kRefreshMargin{60};
inline constexpr std::chrono::seconds kPlausibleWindow{86400};
inline constexpr std::chrono::seconds kFallbackLifetime{900};

// How long after receipt a token is handed out, from its claims and the wall clock in whole
// seconds since 1970 (UTC).
std::chrono::seconds token_refresh_delay(std::string_view access_token, std::uint64_t wall_seconds);

// Whole seconds since 1970-01-01 UTC now; 0 before 1970.
std::uint64_t wall_clock_seconds();

struct AccessToken {
  std::string token;
  std::chrono::steady_clock::time_point refresh_at;
};

struct AuthSession {
  std::string refresh_token;
  std::string email;
  std::optional<AccessToken> access;

  static AuthSession from_tokens(std::string email, const TokenPair& pair);
  // The same with the clocks' readings given.
  static AuthSession from_tokens(std::string email, const TokenPair& pair,
                                 std::chrono::steady_clock::time_point monotonic_now,
                                 std::uint64_t wall_seconds);
};

}  // namespace hushmark::client
