#pragma once
// The service refused the session's access token. The first refusal is expected now and then
// (a token can expire between fetching and connecting): reconnect at once with a fresh one. A
// second within the window means fresh tokens are refused too: back off instead of looping.

#include <chrono>
#include <cstdint>
#include <optional>

#include "client/session/policy/session_outcome.hpp"

namespace hushmark::client {

inline constexpr std::chrono::nanoseconds kAuthExpiredWindow = std::chrono::seconds(60);

// `last` is the time of the previous refusal (none before the first) and becomes `now` in every
// case. ReconnectNow when there was none or it lies `window` or more before `now`; otherwise
// (also when `now` reads earlier than `last`) back off as ServerUnavailable.
SessionOutcome decide_after_auth_expired(std::optional<std::chrono::steady_clock::time_point>& last,
                                         std::uint32_t& attempts,
                                         std::chrono::steady_clock::time_point now,
                                         std::chrono::nanoseconds window = kAuthExpiredWindow);

}  // namespace hushmark::client
