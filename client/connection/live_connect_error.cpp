/*
 * Puts connection failures into words and sorts failed handshakes into the kinds of
 * LiveConnectError. to_string visits the variant with one lambda for each alternative, while
 * classify_handshake_error chooses the alternative from the HTTP status.
 */
#include "client/connection/live_connect_error.hpp"

namespace hushmark::client {

namespace {

// Merges the lambdas into one visitor by inheriting their call operators. A new alternative in the
// variant needs a lambda too, or std::visit does not compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::string to_string(const LiveConnectError& error) {
  return std::visit(
      Overloaded{
          [](const LiveConnectError::Network& e) { return fmt::format("network: {}", e.text); },
          [](const LiveConnectError::TooManyConnections&) {
            return std::string("too many connections from this address");
          },
          [](const LiveConnectError::ServerAnswered& e) {
            return fmt::format("server answered {}", e.status);
          },
          [](const LiveConnectError::Refused& e) { return fmt::format("refused: {}", e.reason); },
          [](const LiveConnectError::Protocol& e) { return fmt::format("protocol: {}", e.text); },
      },
      error.kind);
}

LiveConnectError classify_handshake_error(const HandshakeFailure& failure) {
  if (!failure.http_status) return LiveConnectError::network(failure.description);
  switch (*failure.http_status) {
    case 401:
    case 403:
      return {LiveConnectError::Refused{RefusalReason{RefusalReason::AuthExpired{}}}};
    case 402:
      return {LiveConnectError::Refused{RefusalReason{RefusalReason::QuotaExceeded{}}}};
    case 429:
      return {LiveConnectError::TooManyConnections{}};
    default:
      // A 503, for example, is kept as the text 503 and printed as "server answered 503".
      return {LiveConnectError::ServerAnswered{std::to_string(*failure.http_status)}};
  }
}

}  // namespace hushmark::client
