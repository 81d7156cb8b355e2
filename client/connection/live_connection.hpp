#pragma once
// One live attempt's WebSocket connection (ws, or wss through OpenSSL with the system's roots,
// SNI and a host-name check): opened and authenticated by connect_and_auth, written only through
// send_with_timeout, ended by close_gracefully or by letting it go.
//
// One reader coroutine per connection reads every frame and hands it on as an IncomingFrame,
// through a bounded queue; a Beast read or write is never cancelled. A send that fails or runs
// out of time leaves a frame half written, so it marks the connection broken: it is never
// written again and is released without a Close.

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "client/connection/auth_message.hpp"
#include "client/connection/auth_reply.hpp"
#include "client/connection/live_connect_error.hpp"
#include "client/core/ready_event.hpp"

namespace hushmark::client {

namespace asio = boost::asio;

// The attempt's consecutive limits, and how many frames may wait to be taken; tests shorten
// them.
struct LiveConnectionLimits {
  std::chrono::steady_clock::duration connect = std::chrono::seconds(10);  // resolve to upgrade
  std::chrono::steady_clock::duration send = std::chrono::seconds(4);      // each message
  std::chrono::steady_clock::duration answer = std::chrono::seconds(15);   // the auth reply
  std::chrono::steady_clock::duration close = std::chrono::seconds(2);     // Close to its answer
  // Frames read and not yet taken by receive(). Beyond them the reader waits for room and
  // reads nothing, so a service that floods a busy session meets TCP's backpressure instead of
  // growing the queue; a Pong that finds the queue full is dropped (the frames before it show
  // the service is there).
  std::size_t incoming_frames = 1024;
};

// One message to send. Text messages (authentication, telemetry) own their text. An audio
// message may borrow its bytes (binary_view), so that the stream's buffer goes to the WebSocket
// layer without a copy: the bytes must stay valid and unchanged until the send_with_timeout that
// takes the message returns, which it never does while the layer still reads them.
struct OutgoingMessage {
  enum class Kind { Text, Binary, Ping };
  Kind kind = Kind::Text;
  std::string payload;                  // owned bytes; empty for a Ping and a borrowing message
  std::span<const std::byte> borrowed;  // the bytes of a borrowing message

  static OutgoingMessage text(std::string payload) { return {Kind::Text, std::move(payload), {}}; }
  static OutgoingMessage binary(std::string payload) {
    return {Kind::Binary, std::move(payload), {}};
  }
  static OutgoingMessage binary_view(std::span<const std::byte> bytes) {
    return {Kind::Binary, {}, bytes};
  }
  static OutgoingMessage ping() { return {Kind::Ping, {}, {}}; }

  // What goes out as the payload, owned or borrowed.
  std::span<const std::byte> bytes() const noexcept {
    if (borrowed.data() != nullptr) return borrowed;
    return std::as_bytes(std::span(payload.data(), payload.size()));
  }
};

// What the reader hands on, in the order it arrived. Pings are answered by the WebSocket layer
// and not handed on.
struct IncomingFrame {
  enum class Kind {
    Text,
    Binary,
    Pong,
    Ended,  // the last one: a Close, the end of the stream, or a read failure
  };
  Kind kind = Kind::Text;
  std::string payload;
  // For Ended: the WebSocket layer's description of a read failure; none when the peer
  // closed or the stream ended.
  std::optional<std::string> failure;
};

class LiveConnection {
 public:
  struct Impl;
  explicit LiveConnection(std::shared_ptr<Impl> impl);
  LiveConnection(LiveConnection&&) noexcept;
  LiveConnection& operator=(LiveConnection&&) noexcept;
  // Releases the connection: the TCP connection is closed without a Close message.
  ~LiveConnection();

  // The next frame from the reader; none once Ended has been taken. May be cancelled without
  // losing a frame.
  asio::awaitable<std::optional<IncomingFrame>> receive();
  // The next frame if one has arrived, without waiting; none when none waits (or after Ended
  // was taken: then frame_ready() stays true).
  std::optional<IncomingFrame> try_receive();
  // Whether a frame waits, or the reader has ended and its Ended was taken.
  bool frame_ready() const;
  // Ends once frame_ready() holds; takes nothing, so it may lose a race without losing a frame.
  asio::awaitable<void> wait_frame();
  // wait_frame() as an event for wait_any.
  ReadyEvent frame_event() const;
  // True once a send failed or was abandoned.
  bool broken() const;
  // Frames read and not yet taken by receive(); never more than the limit's incoming_frames.
  std::size_t queued() const;

 private:
  friend asio::awaitable<std::expected<void, LiveConnectError>> send_with_timeout(
      LiveConnection& connection, OutgoingMessage message);
  friend asio::awaitable<void> close_gracefully(LiveConnection connection);
  std::shared_ptr<Impl> impl_;
};

struct LiveAuthorized {
  LiveConnection connection;
  Plan plan;
  bool progress = false;
};

// Connects (one limit for name resolution, TCP, TLS and the upgrade), sends the AuthMessage
// and waits for the service's verdict; on any failure after connecting, the connection is
// released at once.
asio::awaitable<std::expected<LiveAuthorized, LiveConnectError>> connect_and_auth(
    std::string url, AuthMessage auth, LiveConnectionLimits limits = {});

// Writes one message within the send limit; every error is of the Network kind. When the limit
// runs out, the connection is marked broken and cut, and the abandoned write is awaited to its
// (failed) end before "send timeout" is returned, so that no write outlives the call. A caller
// that cancels the send (a race it loses) does the same: the connection is cut and the write's
// end, then immediate, is still awaited.
asio::awaitable<std::expected<void, LiveConnectError>> send_with_timeout(LiveConnection& connection,
                                                                         OutgoingMessage message);

// Sends a Close and waits, within the close limit, for the service to end the stream; warns
// when it does not in time. A broken connection is only released.
asio::awaitable<void> close_gracefully(LiveConnection connection);

}  // namespace hushmark::client
