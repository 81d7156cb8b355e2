#pragma once
// Why one attempt to open and authenticate a live connection failed, as the session policy
// tells the cases apart.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "client/connection/refusal_reason.hpp"

namespace hushmark::client {

struct LiveConnectError {
  // The network or the WebSocket layer failed, or one of the attempt's limits ran out.
  struct Network {
    std::string text;
    friend bool operator==(const Network&, const Network&) = default;
  };
  struct TooManyConnections {
    friend bool operator==(const TooManyConnections&, const TooManyConnections&) = default;
  };
  // The upgrade was answered with an HTTP status the policy has no meaning for.
  struct ServerAnswered {
    std::string status;  // decimal digits only
    friend bool operator==(const ServerAnswered&, const ServerAnswered&) = default;
  };
  struct Refused {
    RefusalReason reason;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  // The service said something that is not an answer to the authentication.
  struct Protocol {
    std::string text;
    friend bool operator==(const Protocol&, const Protocol&) = default;
  };

  std::variant<Network, TooManyConnections, ServerAnswered, Refused, Protocol> kind;

  static LiveConnectError network(std::string text) { return {Network{std::move(text)}}; }
  bool is_network() const { return std::holds_alternative<Network>(kind); }
  friend bool operator==(const LiveConnectError&, const LiveConnectError&) = default;
};

// The fixed texts of the attempt's own failures.
inline constexpr std::string_view kConnectTimeout = "connect timeout";
inline constexpr std::string_view kAuthTimeout = "auth timeout";
inline constexpr std::string_view kClosedDuringAuth = "closed during auth";
inline constexpr std::string_view kSendTimeout = "send timeout";

// "network: {text}", "too many connections from this address", "server answered {status}",
// "refused: {reason}", "protocol: {text}".
std::string to_string(const LiveConnectError& error);

// What went wrong while connecting: the HTTP status when the service answered the upgrade
// instead of switching protocols, and the WebSocket layer's description in every case.
struct HandshakeFailure {
  std::optional<unsigned> http_status;
  std::string description;
};

// The status decides when there is one (401/403 an expired token, 402 no quota, 429 too many
// connections, any other the status itself); otherwise it is a network failure.
LiveConnectError classify_handshake_error(const HandshakeFailure& failure);

}  // namespace hushmark::client

template <>
struct fmt::formatter<hushmark::client::LiveConnectError> : fmt::formatter<std::string_view> {
  auto format(const hushmark::client::LiveConnectError& error, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(hushmark::client::to_string(error), ctx);
  }
};
