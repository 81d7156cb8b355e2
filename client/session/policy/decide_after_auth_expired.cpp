#include "client/session/policy/decide_after_auth_expired.hpp"

#include "client/session/policy/backoff.hpp"

namespace hushmark::client {

SessionOutcome decide_after_auth_expired(std::optional<std::chrono::steady_clock::time_point>& last,
                                         std::uint32_t& attempts,
                                         std::chrono::steady_clock::time_point now,
                                         std::chrono::nanoseconds window) {
  const std::optional<std::chrono::steady_clock::time_point> previous = last;
  last = now;
  // A clock that reads earlier than the previous refusal gives a negative time since, which
  // counts as recent.
  if (previous && now - *previous < window) return back_off(Problem::ServerUnavailable, attempts);
  return {SessionOutcome::ReconnectNow{}};
}

}  // namespace hushmark::client
