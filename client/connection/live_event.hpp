#pragma once
// What a server message received while live means to the live loop.

#include <chrono>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "client/connection/refusal_reason.hpp"
#include "client/connection/server_message.hpp"

namespace hushmark::client {

struct LiveEvent {
  struct Words {
    std::vector<Word> words;  // all of them, in the order received
    friend bool operator==(const Words&, const Words&) = default;
  };
  struct Progress {
    double heard_sec = 0.0;  // as received, not clamped
    friend bool operator==(const Progress&, const Progress&) = default;
  };
  struct QuotaWarning {
    std::chrono::nanoseconds remaining{0};
    friend bool operator==(const QuotaWarning&, const QuotaWarning&) = default;
  };
  struct Refused {
    RefusalReason reason;
    friend bool operator==(const Refused&, const Refused&) = default;
  };

  std::variant<Words, Progress, QuotaWarning, Refused> event;

  friend bool operator==(const LiveEvent&, const LiveEvent&) = default;
};

// The event a Text message carries, or none for one the loop does not act on: an unreadable
// text, an unknown type, or an authentication answer that arrives after the connection was
// admitted. Nothing is logged; the loop's silence rule deals with a service that only talks
// nonsense.
std::optional<LiveEvent> map_server_message(std::string_view text);

// The event a message that has been read carries; map_server_message after reading.
std::optional<LiveEvent> live_event_from(ServerMessage message);

}  // namespace hushmark::client
