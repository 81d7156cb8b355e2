// The Beast side of the fake live service, apart from the HTTP service so that neither
// recompiles the other.

#include "tests/support/fake_live_service.hpp"

#include <netinet/tcp.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <boost/asio.hpp>
#include <boost/asio/experimental/as_tuple.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "client/core/async_mutex.hpp"

#include "tests/support/loopback_listener.hpp"

namespace hushmark::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
// Accepts WebSocket connections on loopback, plays a script against each one and records what
// arrives, for a test thread to read or wait for. accept_loop starts serve_connection per socket,
// which copies the current script, does the TLS handshake if configured and passes on to
// serve_live. That answers the upgrade, then runs a reader and, if the script asks, a sender
// beside it on the same strand. The script and the records are shared with the test thread under
// Impl::mutex. Awaiting with as_result gives the error code as a value instead of throwing.
constexpr auto as_result = asio::experimental::as_tuple(asio::use_awaitable);

struct FakeLiveService::Impl {
  // Declared first so that they outlive the I/O context: connection coroutines still pending
  // at shutdown are destroyed with it and record their end here.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  LiveScript current;
  // A connection is known by its index here. Entries are only appended, so an index stays valid,
  // while a reference to an entry would not survive the vector's growth.
  std::vector<RecordedLiveConnection> recorded;

  asio::io_context io{2};
  std::optional<asio::ssl::context> tls;
  tcp::acceptor acceptor{io};
  std::vector<std::thread> threads;
  std::string scheme = "ws";
  std::string host;
  std::uint16_t port = 0;

  // Runs f under the lock and wakes the waiters once it is released, so they don't wake into a
  // held mutex. f must not lock the mutex itself.
  template <class F>
  void change(F f) {
    {
      std::lock_guard lock(mutex);
      f();
    }
    changed.notify_all();
  }

  // Adding the record and copying the script happen under one lock; a script set later reaches
  // only connections opened after it.
  std::pair<std::size_t, LiveScript> open_connection() {
    std::lock_guard lock(mutex);
    recorded.emplace_back();
    return {recorded.size() - 1, current};
  }
  // Counts finished writes of Text, Binary and Flood messages; pings, closes and raw bytes are
  // left out.
  void record_sent(std::size_t index) {
    change([&] { ++recorded[index].sent; });
  }
  void record_frame(std::size_t index, LiveFrameKind kind, std::string payload) {
    change([&] {
      recorded[index].frames.push_back(
          {kind, std::move(payload), std::chrono::steady_clock::now()});
    });
  }
};

namespace {

RecordedRequest record(const http::request<http::string_body>& req) {
  RecordedRequest out;
  out.method = std::string(req.method_string());
  out.target = std::string(req.target());
  for (const auto& field : req)
    out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  out.body = req.body();
  return out;
}

// The timer's deadline is the clock's last instant, so the coroutine stays suspended, holding its
// socket open, until it is destroyed with the I/O context.
asio::awaitable<void> wait_forever() {
  asio::steady_timer timer(co_await asio::this_coro::executor,
                           std::chrono::steady_clock::time_point::max());
  co_await timer.async_wait(as_result);
}

// One open WebSocket connection: its reader and its timed sender share the stream, and every
// write is taken in turn, as Beast allows one write at a time.
template <class Next>
struct LiveConnection {
  websocket::stream<Next> ws;
  FakeLiveService::Impl& impl;
  std::size_t index;
  client::AsyncMutex writing;
  // Set by perform and looked at by read_messages before each read, so a read already under way
  // still takes its message. Both run on the connection's strand, so a plain bool is enough.
  bool reading_stopped = false;
  bool close_recorded = false;

  void record_control(websocket::frame_type kind, beast::string_view payload) {
    const auto recorded_kind = kind == websocket::frame_type::ping   ? LiveFrameKind::Ping
                               : kind == websocket::frame_type::pong ? LiveFrameKind::Pong
                                                                     : LiveFrameKind::Close;
    if (recorded_kind == LiveFrameKind::Close) close_recorded = true;
    impl.record_frame(index, recorded_kind, std::string(payload));
  }

  LiveConnection(Next next, FakeLiveService::Impl& owner, std::size_t i)
      : ws(std::move(next)), impl(owner), index(i) {}

  // Ends the TCP connection with no WebSocket close and no TLS goodbye. Errors are ignored because
  // it can run twice: once for a scripted cut, and again when the reader has ended.
  void cut() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws).shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws).close(ignored);
  }

  // Runs the actions in order, each delay counting from the end of the action before. The pause
  // comes before the lock, so another sender may write meanwhile; the lock then lasts for one
  // whole action. A failed message or ping write drops the remaining actions.
  asio::awaitable<void> perform(std::vector<LiveAction> actions) {
    auto executor = co_await asio::this_coro::executor;
    for (auto& action : actions) {
      if (action.delay.count() > 0) {
        asio::steady_timer pause(executor, action.delay);
        co_await pause.async_wait(as_result);
      }
      auto turn = co_await writing.lock();
      switch (action.kind) {
        case LiveAction::Kind::Text:
        case LiveAction::Kind::Binary: {
          // Text or binary is a setting of the stream, not of the write, so it must be chosen
          // while the turn is held.
          ws.text(action.kind == LiveAction::Kind::Text);
          auto [error, n] = co_await ws.async_write(asio::buffer(action.payload), as_result);
          (void)n;
          if (error) co_return;
          impl.record_sent(index);
          break;
        }
        case LiveAction::Kind::Flood: {
          ws.binary(true);
          // The whole flood is one turn, so no other write falls between its messages. Against a
          // peer that stops reading, a write stays pending once the buffers are full, and the sent
          // count stops rising.
          for (std::size_t i = 0; i < action.count; ++i) {
            auto [error, n] = co_await ws.async_write(asio::buffer(action.payload), as_result);
            (void)n;
            if (error) co_return;
            impl.record_sent(index);
          }
          break;
        }
        case LiveAction::Kind::Ping: {
          auto [error] = co_await ws.async_ping({}, as_result);
          if (error) co_return;
          break;
        }
        case LiveAction::Kind::Close: {
          auto [error] = co_await ws.async_close(websocket::close_reason{}, as_result);
          // The answer is read by the close itself unless a read was under way, and only a
          // read reports it.
          if (!error && !close_recorded)
            record_control(websocket::frame_type::close, ws.reason().reason.c_str());
          co_return;
        }
        case LiveAction::Kind::CutTcp:
          cut();
          co_return;
        case LiveAction::Kind::CutMidFrame: {
          // A final Text frame announcing the payload's length (16-bit form), then only the
          // first byte of the payload before the connection goes.
          const auto size = static_cast<std::uint16_t>(action.payload.size());
          // 0x81 is a final Text frame and 126 says that a 16-bit length follows. A payload of 300
          // bytes gives 0x81, 126, 1, 44 and its first byte. The payload must not be empty, and
          // the announced length is right and in its proper form only from 126 to 65535 bytes.
          const unsigned char head[] = {0x81, 126, static_cast<unsigned char>(size >> 8),
                                        static_cast<unsigned char>(size & 0xff),
                                        static_cast<unsigned char>(action.payload[0])};
          co_await asio::async_write(ws.next_layer(), asio::buffer(head), as_result);
          cut();
          co_return;
        }
        case LiveAction::Kind::Raw: {
          // Writes beneath the WebSocket framing, so the payload has to bring its own frame header
          // and may be malformed on purpose; over TLS it is still encrypted.
          auto [error, n] =
              co_await asio::async_write(ws.next_layer(), asio::buffer(action.payload), as_result);
          (void)n;
          if (error) co_return;
          break;
        }
        case LiveAction::Kind::StopReading:
          reading_stopped = true;
          break;
      }
    }
  }

  // Answers are awaited here, so the next message is read only after the last answer, delays
  // included. The number given to on_message starts at 0 and counts data messages, not control
  // frames.
  asio::awaitable<void> read_messages(LiveScript script) {
    beast::flat_buffer buffer;
    for (std::size_t received = 0;;) {
      if (reading_stopped) co_await wait_forever();
      auto [error, n] = co_await ws.async_read(buffer, as_result);
      (void)n;
      if (error) co_return;
      LiveFrame frame{ws.got_text() ? LiveFrameKind::Text : LiveFrameKind::Binary,
                      beast::buffers_to_string(buffer.data()), std::chrono::steady_clock::now()};
      // Without this the next message would be appended to the one just recorded.
      buffer.consume(buffer.size());
      impl.record_frame(index, frame.kind, frame.payload);
      if (script.on_message) co_await perform(script.on_message(frame, received++));
    }
  }
};

template <class Next>
asio::awaitable<void> serve_live(FakeLiveService::Impl& impl, Next next, std::size_t index,
                                 LiveScript script) {
  beast::flat_buffer buffer;
  http::request<http::string_body> req;
  auto [read_error, read_bytes] = co_await http::async_read(next, buffer, req, as_result);
  (void)read_bytes;
  if (read_error) co_return;
  // Recorded before any answer, so a test can see the request even when the script never answers
  // or refuses it.
  impl.change([&] { impl.recorded[index].upgrade = record(req); });
  if (script.never_answer_upgrade) co_await wait_forever();
  if (script.upgrade_delay.count() > 0) {
    asio::steady_timer pause(co_await asio::this_coro::executor, script.upgrade_delay);
    co_await pause.async_wait(as_result);
  }
  if (script.upgrade_status) {
    http::response<http::string_body> res{static_cast<http::status>(*script.upgrade_status),
                                          req.version()};
    res.keep_alive(false);
    res.prepare_payload();
    co_await http::async_write(next, res, as_result);
    co_return;
  }

  // Shared by the reader and the detached sender, so the stream lives until both are done. The
  // callback holds a plain pointer because the stream stores it; a shared one would keep the
  // connection alive forever.
  auto connection = std::make_shared<LiveConnection<Next>>(std::move(next), impl, index);
  connection->ws.control_callback(
      [c = connection.get()](websocket::frame_type kind, beast::string_view payload) {
        c->record_control(kind, payload);
      });
  auto [accept_error] = co_await connection->ws.async_accept(req, as_result);
  if (accept_error) co_return;
  if (!script.on_open.empty()) {
    // Spawned, not awaited, so that reading goes on during timed actions. The lambda takes
    // parameters instead of captures, since captures would die with the lambda while its coroutine
    // still runs.
    asio::co_spawn(
        co_await asio::this_coro::executor,
        [](std::shared_ptr<LiveConnection<Next>> c,
           std::vector<LiveAction> actions) -> asio::awaitable<void> {
          co_await c->perform(std::move(actions));
        }(connection, script.on_open),
        asio::detached);
  }
  co_await connection->read_messages(std::move(script));
  connection->cut();
}

asio::awaitable<void> serve_connection(FakeLiveService::Impl& impl, tcp::socket socket) {
  auto [index, script] = impl.open_connection();
  // Marks the connection closed however the coroutine ends: by a return, an exception or its
  // destruction at shutdown.
  struct Closed {
    FakeLiveService::Impl& impl;
    std::size_t index;
    ~Closed() {
      impl.change([&] { impl.recorded[index].open = false; });
    }
  } closed{impl, index};
  // Comes before the TLS handshake: the client gets a TCP connection on which nothing is ever read
  // or answered.
  if (script.never_read) co_await wait_forever();

  if (impl.tls) {
    asio::ssl::stream<tcp::socket> stream(std::move(socket), *impl.tls);
    auto [handshake_error] =
        co_await stream.async_handshake(asio::ssl::stream_base::server, as_result);
    if (handshake_error) co_return;
    co_await serve_live(impl, std::move(stream), index, std::move(script));
  } else {
    co_await serve_live(impl, std::move(socket), index, std::move(script));
  }
}

asio::awaitable<void> accept_loop(FakeLiveService::Impl& impl) {
  for (;;) {
    auto [error, socket] =
        co_await impl.acceptor.async_accept(asio::make_strand(impl.io), as_result);
    // Only a cancelled accept or a closed acceptor ends the loop; after other errors, such as a
    // client that has already gone, it accepts again.
    if (error) {
      if (error == asio::error::operation_aborted || !impl.acceptor.is_open()) co_return;
      continue;
    }
    // Taken before the call, because arguments have no fixed order of evaluation and the socket
    // might already have been moved from.
    auto executor = socket.get_executor();
    asio::co_spawn(executor, serve_connection(impl, std::move(socket)), asio::detached);
  }
}

}  // namespace

FakeLiveService::FakeLiveService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::expected<std::unique_ptr<FakeLiveService>, std::string> FakeLiveService::create(
    FakeLiveServiceOptions options) {
  auto impl = std::make_unique<Impl>();
  auto listening = listen_on_loopback(*impl, options.bind_address, options.tls, "wss");
  if (!listening) return std::unexpected(listening.error());
  if (options.receive_buffer_bytes) {
    // Accepted connections take the listener's buffer size from the start of their handshake.
    boost::system::error_code error;
    impl->acceptor.set_option(asio::socket_base::receive_buffer_size(*options.receive_buffer_bytes),
                              error);
    if (error) return std::unexpected(error.message());
  }
  if (options.max_segment_bytes) {
    boost::system::error_code error;
    impl->acceptor.set_option(
        asio::detail::socket_option::integer<IPPROTO_TCP, TCP_MAXSEG>(*options.max_segment_bytes),
        error);
    if (error) return std::unexpected(error.message());
  }
  // Serving starts last, so the buffer and segment sizes are in place before the first connection
  // is accepted.
  serve(*impl, [](Impl& i) { return accept_loop(i); });
  return std::unique_ptr<FakeLiveService>(new FakeLiveService(std::move(impl)));
}

FakeLiveService::~FakeLiveService() {
  // The coroutines use Impl by reference, so serving has to stop while it is still whole.
  stop_serving(*impl_);
}

std::uint16_t FakeLiveService::port() const {
  return impl_->port;
}

std::string FakeLiveService::url(std::string_view path) const {
  return url_with_host(impl_->host, path);
}

std::string FakeLiveService::url_with_host(std::string_view host, std::string_view path) const {
  return impl_->scheme + "://" + std::string(host) + ":" + std::to_string(impl_->port) +
         std::string(path);
}

void FakeLiveService::script(LiveScript script) {
  std::lock_guard lock(impl_->mutex);
  impl_->current = std::move(script);
}

std::vector<RecordedLiveConnection> FakeLiveService::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

// The condition is checked at once and after each wake-up, with the mutex held, so it must not
// call connections or script, which would lock it again. False means that it still didn't hold at
// the timeout.
bool FakeLiveService::wait_until(
    std::function<bool(const std::vector<RecordedLiveConnection>&)> condition,
    std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return condition(impl_->recorded); });
}

// Control frames count too: a ping and one text message make two. The size check covers a
// connection that hasn't arrived yet.
bool FakeLiveService::wait_for_frames(std::size_t index, std::size_t n,
                                      std::chrono::milliseconds timeout) const {
  return wait_until(
      [&](const auto& all) { return all.size() > index && all[index].frames.size() >= n; },
      timeout);
}

// A connection that was never opened doesn't count as closed, so waiting for one runs into the
// timeout.
bool FakeLiveService::wait_for_closed(std::size_t index, std::chrono::milliseconds timeout) const {
  return wait_until([&](const auto& all) { return all.size() > index && !all[index].open; },
                    timeout);
}

}  // namespace hushmark::testing
