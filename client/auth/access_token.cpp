/*
 * Turns a token pair into a session whose access token carries a refresh time. from_tokens gets a
 * delay from token_refresh_delay, which reads the claims through decode_jwt_claims and uses a
 * fixed lifetime when they are unreadable or implausible. The wall clock only serves to judge
 * `exp` when `iat` does not help; the refresh time itself is on steady_clock, so later changes to
 * the system time do not move it.
 */
#include "client/auth/access_token.hpp"

#include "client/auth/base64url.hpp"
#include "client/core/json_reader.hpp"

namespace hushmark::client {

std::optional<Claims> decode_jwt_claims(std::string_view token) {
  auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view payload = token.substr(first + 1);
  // Without a second dot the rest of the token is the payload, so "a.b" and "a.b.c" both yield
  // "b".
  payload = payload.substr(0, payload.find('.'));
  auto bytes = decode_base64url(payload);
  if (!bytes) return std::nullopt;
  static const JsonSchema schema =
      JsonSchema::object({required("exp", JsonSchema::unsigned_integer()),
                          optional("iat", JsonSchema::unsigned_integer().or_null())});
  auto value = JsonReader::read(*bytes, schema);
  if (!value) return std::nullopt;
  const auto& o = value->as_object();
  Claims claims{o.unsigned_or("exp"), std::nullopt};
  if (const JsonValue* iat = o.get("iat"); iat && !iat->is_null()) claims.iat = iat->as_unsigned();
  return claims;
}

std::chrono::seconds token_refresh_delay(std::string_view access_token,
                                         std::uint64_t wall_seconds) {
  using std::chrono::seconds;
  const auto claims = decode_jwt_claims(access_token);
  if (!claims) return kFallbackLifetime;
  const std::uint64_t margin = kRefreshMargin.count();
  // The comparison keeps the unsigned subtraction from wrapping. With iat 1000 and exp 4600 the
  // lifetime is 3600 and the delay 3540 seconds.
  if (claims->iat && claims->exp >= *claims->iat) {
    // The token's own lifetime counts, so a skewed local clock does not matter.
    const std::uint64_t lifetime = claims->exp - *claims->iat;
    if (lifetime < margin) return seconds{0};
    const std::uint64_t delay = lifetime - margin;
    // Lifetimes beyond two centuries are not expected; keep the time representable.
    const std::uint64_t cap = 200ull * 365 * 86400;
    return seconds{static_cast<seconds::rep>(std::min(delay, cap))};
  }
  // Guards the addition below against wrapping around.
  if (wall_seconds > UINT64_MAX - margin) return kFallbackLifetime;
  const std::uint64_t soon = wall_seconds + margin;
  // At wall time 1000, `soon` is 1060 and an exp of 1900 gives 840 seconds. An exp before `soon`,
  // or more than a day after it, gives the fallback of 900.
  if (claims->exp >= soon &&
      claims->exp - soon <= static_cast<std::uint64_t>(kPlausibleWindow.count()))
    return seconds{static_cast<seconds::rep>(claims->exp - soon)};
  return kFallbackLifetime;
}

std::uint64_t wall_clock_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return whole < 0 ? 0 : static_cast<std::uint64_t>(whole);
}

AuthSession AuthSession::from_tokens(std::string email, const TokenPair& pair) {
  const auto monotonic_now = std::chrono::steady_clock::now();
  return from_tokens(std::move(email), pair, monotonic_now, wall_clock_seconds());
}

AuthSession AuthSession::from_tokens(std::string email, const TokenPair& pair,
                                     std::chrono::steady_clock::time_point monotonic_now,
                                     std::uint64_t wall_seconds) {
  const auto delay = token_refresh_delay(pair.access_token, wall_seconds);
  // A lifetime past the clock's range is not expected; keep the time representable.
  const auto headroom = std::chrono::steady_clock::time_point::max() - monotonic_now;
  // The 200-year cap on the delay, about 6.3e18 ns, keeps this conversion within 64 bits when the
  // clock ticks in nanoseconds.
  const auto step =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay) < headroom
          ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay)
          : headroom;
  return AuthSession{pair.refresh_token, std::move(email),
                     AccessToken{pair.access_token, monotonic_now + step}};
}

}  // namespace hushmark::client
