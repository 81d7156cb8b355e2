#include "client/session/live_end_outcome.hpp"

#include <variant>

#include "client/session/policy/backoff.hpp"
#include "client/session/policy/decide_after_error.hpp"

namespace hushmark::client {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::optional<SessionOutcome> outcome_of(const LiveEnd& end, std::uint64_t session,
                                         std::uint32_t& attempts) {
  using Result = std::optional<SessionOutcome>;
  return std::visit(Overloaded{
                        [](const SessionOutcome& outcome) -> Result { return outcome; },
                        [&attempts](const LiveEnd::BackOffOffline&) -> Result {
                          return back_off(Problem::Offline, attempts);
                        },
                        [](const LiveEnd::AuthExpired&) -> Result { return std::nullopt; },
                        [&](const LiveEnd::Refused& refused) -> Result {
                          return decide_after_refusal(session, refused.reason, attempts);
                        },
                    },
                    end.how);
}

}  // namespace hushmark::client
