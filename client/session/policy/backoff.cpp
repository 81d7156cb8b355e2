/*
 * Turns a count of consecutive failures into a wait. The counter is raised first, the base is
 * doubled from it and capped, and the jitter factor comes last, so a wait can exceed the cap by up
 * to a fifth.
 */
#include "client/session/policy/backoff.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/session/policy/jitter.hpp"

namespace hushmark::client {

namespace {
constexpr std::chrono::nanoseconds kFirstBase = std::chrono::milliseconds(250);
constexpr std::chrono::nanoseconds kMaxBase = std::chrono::seconds(5);
// 250 ms doubled five times is 8 s, past the cap: no back-off needs more doublings.
constexpr std::uint32_t kMaxDoublings = 5;
}  // namespace

std::chrono::nanoseconds backoff_base(std::uint32_t attempts) {
  // Zero is tested first because 0 - 1 would wrap. Attempt 4 gives three doublings, 250 ms × 8 = 2
  // s; attempt 6 gives 8 s, cut to 5 s below.
  const std::uint32_t doublings = std::min(attempts == 0 ? 0 : attempts - 1, kMaxDoublings);
  return std::min(kFirstBase * (std::int64_t{1} << doublings), kMaxBase);
}

std::chrono::nanoseconds jittered_backoff(std::uint32_t attempts, double u) {
  const double factor = std::fma(0.4, u, 0.8);
  const std::chrono::duration<double> base = backoff_base(attempts);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(base * factor);
}

std::chrono::nanoseconds backoff_delay(std::uint32_t& attempts) {
  // Wrapping to 0 would bring back the shortest wait.
  if (attempts != std::numeric_limits<std::uint32_t>::max()) ++attempts;
  return jittered_backoff(attempts, jitter_unit());
}

SessionOutcome back_off(Problem reason, std::uint32_t& attempts) {
  return {SessionOutcome::Retry{backoff_delay(attempts), reason}};
}

}  // namespace hushmark::client
