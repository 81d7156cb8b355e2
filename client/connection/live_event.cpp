/*
 * Turns a server message into the event the live loop acts on: text is read into a ServerMessage,
 * then a visitor picks the event by the alternative it holds. A quota that has run out and an
 * authentication error both come out as Refused.
 */
#include "client/connection/live_event.hpp"

#include "client/api/api_records.hpp"

namespace hushmark::client {

namespace {

// Joins the lambdas into one visitor. There is no catch-all, so an alternative without its own
// lambda stops the build.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::optional<LiveEvent> live_event_from(ServerMessage message) {
  using Event = std::optional<LiveEvent>;
  // Visits the by-value parameter as an lvalue, so the Words lambda can move the vector out.
  return std::visit(
      Overloaded{
          [](ServerMessage::Words& m) -> Event {
            return LiveEvent{LiveEvent::Words{std::move(m.words)}};
          },
          [](ServerMessage::Progress& m) -> Event {
            return LiveEvent{LiveEvent::Progress{m.heard_sec}};
          },
          [](ServerMessage::QuotaWarning& m) -> Event {
            return LiveEvent{LiveEvent::QuotaWarning{seconds_to_duration(m.remaining_seconds)}};
          },
          [](ServerMessage::AuthError& m) -> Event {
            return LiveEvent{LiveEvent::Refused{refusal_from_auth_error(m.code, m.message)}};
          },
          [](ServerMessage::QuotaExceeded&) -> Event {
            return LiveEvent{LiveEvent::Refused{RefusalReason{RefusalReason::QuotaExceeded{}}}};
          },
          [](ServerMessage::AuthOk&) -> Event { return std::nullopt; },
          [](ServerMessage::Unknown&) -> Event { return std::nullopt; },
      },
      message.value);
}

std::optional<LiveEvent> map_server_message(std::string_view text) {
  auto message = ServerMessage::read(text);
  if (!message) return std::nullopt;
  return live_event_from(std::move(*message));
}

}  // namespace hushmark::client
