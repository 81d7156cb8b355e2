#include "client/session/live_start.hpp"

#include <fmt/format.h>

#include "client/core/duration_text.hpp"

namespace hushmark::client {

LiveStart decide_live_start(std::uint64_t session, const Plan& plan, const SessionConfig& config,
                            bool progress) {
  // The answer's time left never comes negative (it is read as 0 then), but a plan that
  // carries less than nothing has no time left either.
  if (plan.remaining.count() <= 0) return LiveStart{.quota_exhausted = true};
  LiveStart start;
  if (config.mute_unchecked && !progress) {
    start.lift_hold = true;
    start.warning = fmt::format(
        "session {}: the proxy does not report recognition progress, unchecked audio is not held "
        "back",
        session);
  }
  start.live_line = fmt::format("session {} live: tier {}, {} left", session, plan.tier,
                                duration_text(plan.remaining));
  return start;
}

}  // namespace hushmark::client
