/*
 * Sorts the service's first answer into an admission or one of two failures. ServerMessage::read
 * parses it, then the variant is tried for one kind after another, and whatever matches none ends
 * as a Protocol error.
 */
#include "client/connection/auth_reply.hpp"

#include "client/api/api_records.hpp"
#include "client/connection/server_message.hpp"

namespace hushmark::client {

std::expected<AuthReply, LiveConnectError> read_auth_reply(std::string_view text) {
  auto message = ServerMessage::read(text);
  if (!message)
    return std::unexpected(
        LiveConnectError{LiveConnectError::Protocol{to_string(message.error())}});
  if (auto* ok = std::get_if<ServerMessage::AuthOk>(&message->value))
    return AuthReply{Plan{ok->tier, seconds_to_duration(ok->remaining_seconds)}, ok->progress};
  if (auto* refused = std::get_if<ServerMessage::AuthError>(&message->value))
    return std::unexpected(LiveConnectError{
        LiveConnectError::Refused{refusal_from_auth_error(refused->code, refused->message)}});
  if (std::holds_alternative<ServerMessage::QuotaExceeded>(message->value))
    return std::unexpected(
        LiveConnectError{LiveConnectError::Refused{RefusalReason{RefusalReason::QuotaExceeded{}}}});
  // Only a readable message of another kind gets here; its description goes into the error so the
  // log shows what came.
  return std::unexpected(
      LiveConnectError{LiveConnectError::Protocol{"unexpected " + to_string(*message)}});
}

}  // namespace hushmark::client
