#include "client/session/live_finish.hpp"

#include <variant>

namespace hushmark::client {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

Finishing finishing_for(const SessionOutcome& outcome) {
  return std::visit(Overloaded{
                        [](const SessionOutcome::EnterStatus&) {
                          return Finishing{FinalTelemetry::Awaited, ConnectionEnd::Close, true};
                        },
                        [](const SessionOutcome::ReconnectNow&) {
                          return Finishing{FinalTelemetry::Awaited, ConnectionEnd::Close, false};
                        },
                        // A network failure leaves nothing to say goodbye to; the service's other
                        // troubles still get a Close.
                        [](const SessionOutcome::Retry& retry) {
                          return Finishing{FinalTelemetry::None,
                                           retry.reason == Problem::Offline ? ConnectionEnd::Release
                                                                            : ConnectionEnd::Close,
                                           false};
                        },
                        [](const SessionOutcome::Halt&) {
                          return Finishing{FinalTelemetry::Limited, ConnectionEnd::Close, false};
                        },
                        [](const SessionOutcome::Stop&) {
                          return Finishing{FinalTelemetry::Limited, ConnectionEnd::Release, false};
                        },
                    },
                    outcome.value);
}

bool resets_attempts(std::chrono::steady_clock::time_point live_since,
                     std::chrono::steady_clock::time_point now, std::chrono::nanoseconds after) {
  return now >= live_since && now - live_since >= after;
}

}  // namespace hushmark::client
