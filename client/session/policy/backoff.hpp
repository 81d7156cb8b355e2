#pragma once
// The back-off step: each consecutive failure waits longer, up to a cap, with a spread of
// ±20 % so that clients that failed together do not come back together.

#include <chrono>
#include <cstdint>

#include "client/session/policy/session_outcome.hpp"

namespace hushmark::client {

// Raises `attempts` by one (it stays at its largest value once there) and gives the wait for
// the back-off it now counts, with a fresh jitter draw: in [0.2 s, 6 s).
std::chrono::nanoseconds backoff_delay(std::uint32_t& attempts);

// The wait before jitter for the attempts-th back-off (1 is the first; 0 is taken as 1):
// 0.25 s doubling each time, never above 5 s.
std::chrono::nanoseconds backoff_base(std::uint32_t attempts);

// The attempts-th back-off's wait for the jitter draw u in [0, 1): the base times 0.4 u + 0.8,
// computed in double-precision seconds and truncated to whole nanoseconds.
std::chrono::nanoseconds jittered_backoff(std::uint32_t attempts, double u);

// "Back off as `reason`": Retry after backoff_delay(attempts) with that reason.
SessionOutcome back_off(Problem reason, std::uint32_t& attempts);

}  // namespace hushmark::client
