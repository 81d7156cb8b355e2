#pragma once
// An in-process WebSocket service (ws or wss) on loopback with a kernel-chosen port, scripted
// per test: how the upgrade is answered, what is sent once the connection is open and in
// answer to each message, and when reading stops. Every upgrade request and every frame that
// arrives is recorded with its arrival time.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_service.hpp"

namespace hushmark::testing {

enum class LiveFrameKind { Text, Binary, Ping, Pong, Close };

struct LiveFrame {
  LiveFrameKind kind = LiveFrameKind::Text;
  std::string payload;  // for a Close, its reason text (empty when it carried none)
  std::chrono::steady_clock::time_point arrived;
};

// One step the service takes on an open connection.
struct LiveAction {
  enum class Kind {
    Text,
    Binary,
    Ping,
    Close,        // a Close frame with an empty payload; reading goes on to take the answer
    CutTcp,       // drop the TCP connection at once
    CutMidFrame,  // write the start of a Text frame announcing `payload` size bytes, then drop
    StopReading,  // read nothing more: the client's sends pile up in the socket
    Raw,          // write `payload` as it is, beneath the WebSocket framing
    Flood,        // write `count` Binary messages of `payload`, one after the other
  };
  Kind kind = Kind::Text;
  std::string payload;
  std::chrono::milliseconds delay{0};  // after the previous action of the same list
  std::size_t count = 1;               // for a Flood

  static LiveAction text(std::string payload, std::chrono::milliseconds delay = {});
  static LiveAction binary(std::string payload, std::chrono::milliseconds delay = {});
  static LiveAction ping(std::chrono::milliseconds delay = {});
  static LiveAction close(std::chrono::milliseconds delay = {});
  static LiveAction cut_tcp(std::chrono::milliseconds delay = {});
  static LiveAction cut_mid_frame(std::size_t announced, std::chrono::milliseconds delay = {});
  static LiveAction stop_reading(std::chrono::milliseconds delay = {});
  static LiveAction raw(std::string bytes, std::chrono::milliseconds delay = {});
  static LiveAction flood(std::string payload, std::size_t count,
                          std::chrono::milliseconds delay = {});
};

struct LiveScript {
  // Answer the upgrade with this HTTP status (and an empty body) instead of switching.
  std::optional<unsigned> upgrade_status;
  bool never_answer_upgrade = false;           // read the upgrade request, then stay silent
  std::chrono::milliseconds upgrade_delay{0};  // before the upgrade is answered
  bool never_read = false;                     // accept TCP and read nothing at all
  std::vector<LiveAction> on_open;             // performed in order once the connection is open
  // Called for each Text or Binary message received (with its index among them, from 0); the
  // actions are performed in order before the next message is read.
  std::function<std::vector<LiveAction>(const LiveFrame&, std::size_t index)> on_message;
};

// A script answering the first message with `first_reply` and ignoring the rest.
LiveScript answer_first_message(std::string first_reply);

struct RecordedLiveConnection {
  std::optional<RecordedRequest> upgrade;  // none until the request has been read
  std::vector<LiveFrame> frames;           // in arrival order, control frames included
  std::size_t sent = 0;                    // Text and Binary messages the service has written
  bool open = true;                        // until the TCP connection has gone
};

struct FakeLiveServiceOptions {
  std::string bind_address = "127.0.0.1";  // any loopback address
  std::optional<TlsFiles> tls;             // wss when set
  // The kernel's receive buffer of every accepted connection and the segment size it offers
  // the client, when set. Both small, a script that pauses its reading soon makes the client's
  // writes wait: on loopback the client's send buffer is sized from the segment size.
  std::optional<int> receive_buffer_bytes{};
  std::optional<int> max_segment_bytes{};
};

class FakeLiveService {
 public:
  static std::expected<std::unique_ptr<FakeLiveService>, std::string> create(
      FakeLiveServiceOptions options = {});
  ~FakeLiveService();
  FakeLiveService(const FakeLiveService&) = delete;
  FakeLiveService& operator=(const FakeLiveService&) = delete;

  std::uint16_t port() const;
  // "ws://127.0.0.1:PORT" + path (or wss, or the host given).
  std::string url(std::string_view path = "/live") const;
  std::string url_with_host(std::string_view host, std::string_view path = "/live") const;

  // The script for connections accepted from now on.
  void script(LiveScript script);

  std::vector<RecordedLiveConnection> connections() const;
  // Block until the condition holds on the recorded connections (or the time has passed).
  bool wait_until(std::function<bool(const std::vector<RecordedLiveConnection>&)> condition,
                  std::chrono::milliseconds timeout) const;
  // Until connection `index` has recorded at least n frames.
  bool wait_for_frames(std::size_t index, std::size_t n, std::chrono::milliseconds timeout) const;
  bool wait_for_closed(std::size_t index, std::chrono::milliseconds timeout) const;

  struct Impl;

 private:
  explicit FakeLiveService(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace hushmark::testing
