#pragma once
// The sender a connection's audio stream sends its messages through: each message goes to the
// WebSocket layer as the stream's own bytes (no copy on our side), through send_with_timeout.
// The stream keeps the bytes unchanged until the send returns, which is what a borrowing
// message needs.

#include <cstddef>
#include <expected>
#include <span>

#include <boost/asio/awaitable.hpp>

#include "client/connection/live_connect_error.hpp"
#include "client/connection/live_connection.hpp"

namespace hushmark::client {

class LiveAudioSender {
 public:
  explicit LiveAudioSender(LiveConnection& connection) noexcept : connection_(&connection) {}

  asio::awaitable<std::expected<void, LiveConnectError>> operator()(
      std::span<const std::byte> payload) const {
    return send_with_timeout(*connection_, OutgoingMessage::binary_view(payload));
  }

 private:
  LiveConnection* connection_;  // outlives every send: both belong to the session's task
};

inline LiveAudioSender live_audio_sender(LiveConnection& connection) noexcept {
  return LiveAudioSender(connection);
}

}  // namespace hushmark::client
