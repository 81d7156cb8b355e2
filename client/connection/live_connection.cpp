// The Beast side of the live connection: every WebSocket and TLS call of the client is here,
// so that Beast is compiled once.
//
// Every Beast operation runs to its end in a coroutine of its own on the connection's strand;
// a caller whose limit runs out cuts the TCP connection, which ends the operation with an error.
// Nothing is cancelled under Beast's feet. A write is awaited to its end even then, as its
// message may borrow the caller's bytes; the connect and the close are left to end unobserved,
// as they read nothing of their caller's.

#include "client/connection/live_connection.hpp"

#include <atomic>
#include <charconv>

#include <fmt/format.h>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "client/api/proxy_settings.hpp"
#include "client/core/channel.hpp"
#include "client/core/log.hpp"
#include "client/core/timeout.hpp"

namespace hushmark::client {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kLogTarget = "client::connection";
// Makes each awaited operation yield a tuple that starts with its error code instead of throwing,
// so failures are handled where they occur.
constexpr auto as_result = asio::experimental::as_tuple(asio::use_awaitable);

// The host is what gets resolved and checked against the certificate; host_header is what the
// CONNECT request and the upgrade send.
struct LiveUrl {
  bool tls = false;
  std::string host;  // without the brackets of an IPv6 literal
  std::string port;
  std::string host_header;  // as the URL names it, with the port when the URL gives one
  std::string target;       // path and query, "/" at least
};

// Splits the URL by hand into views of the caller's text and copies the pieces out. With the
// scheme removed, host:8443?x=1 gives host "host", port 8443, host_header "host:8443" and target
// "/?x=1". The error is a fixed text that does not repeat the URL.
std::expected<LiveUrl, std::string> parse_live_url(std::string_view url) {
  LiveUrl out;
  if (url.starts_with("wss://")) {
    out.tls = true;
    url.remove_prefix(6);
  } else if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else {
    return std::unexpected("the live URL is neither ws:// nor wss://");
  }
  // The authority ends at the first slash, question mark or hash, so a URL without a path but with
  // a query is still split correctly. With none of them, find gives npos and substr takes the
  // whole text.
  const auto authority_end = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, authority_end);
  std::string_view rest = authority_end == std::string_view::npos ? "" : url.substr(authority_end);
  if (auto fragment = rest.find('#'); fragment != std::string_view::npos)
    rest = rest.substr(0, fragment);
  // User information before an '@' is rejected rather than stripped.
  if (authority.empty() || authority.find('@') != std::string_view::npos)
    return std::unexpected("the live URL names no usable host");
  out.host_header = std::string(authority);
  std::string_view port;
  // The colons inside an IPv6 literal are not port separators, so a bracketed host is cut at its
  // closing bracket, and only a colon right after that may introduce a port.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos)
      return std::unexpected("the live URL names no usable host");
    out.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return std::unexpected("the live URL names no usable host");
      port = after.substr(1);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    out.host = std::string(authority.substr(0, colon));
    port = authority.substr(colon + 1);
  } else {
    out.host = std::string(authority);
  }
  // An empty port, as in "host:", falls through to the scheme's default.
  if (!port.empty()) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is not a digit, so the end check turns away
    // "80x"; values too large for unsigned come back as an error. What remains must lie in 1 to
    // 65535.
    if (error != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535)
      return std::unexpected("the live URL names no usable port");
    out.port = std::string(port);
  } else {
    out.port = out.tls ? "443" : "80";
  }
  if (out.host.empty()) return std::unexpected("the live URL names no usable host");
  out.target = rest.empty() ? "/" : std::string(rest);
  // A request target has to begin with a slash, which a URL such as host?x=1 does not supply.
  if (out.target.front() == '?') out.target.insert(0, "/");
  return out;
}

// make_address only parses and asks no resolver, so a host name simply gives an error here.
bool is_ip_literal(const std::string& host) {
  beast::error_code error;
  asio::ip::make_address(host, error);
  return !error;
}

// The proxy the HTTP client would use for the same host and scheme; none for loopback.
std::optional<std::pair<std::string, std::string>> proxy_for(std::string_view url,
                                                             const LiveUrl& parts) {
  // The proxy settings are looked up by HTTP scheme, so wss is presented as https and ws as http,
  // with everything after the two slashes unchanged.
  const std::string as_http =
      (parts.tls ? "https://" : "http://") + std::string(url.substr(url.find("//") + 2));
  auto settings = ProxySettings::from_env(as_http);
  std::string proxy = settings.proxy_for(as_http);
  if (proxy.empty()) return std::nullopt;
  if (settings.no_proxy) {
    // Only the exact host and "*" are honoured here: enough for the variables people set for
    // a single service.
    std::string_view list = *settings.no_proxy;
    while (!list.empty()) {
      const auto comma = list.find(',');
      std::string_view entry = list.substr(0, comma);
      while (entry.starts_with(' ')) entry.remove_prefix(1);
      while (entry.ends_with(' ')) entry.remove_suffix(1);
      // An entry with a leading dot matches as a suffix: ".example" covers "api.example" but not
      // "example" itself.
      if (entry == "*" || entry == parts.host ||
          (entry.starts_with('.') && std::string_view(parts.host).ends_with(entry)))
        return std::nullopt;
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  // Reduces the proxy URL to host and port by dropping the scheme, the path and the user
  // information in turn: u:p@proxy:3128/ leaves "proxy" and "3128". The '@' must go before the
  // search for the port, since user information can hold a colon too. 1080 is used when no port is
  // given.
  std::string_view rest = proxy;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos)
    rest.remove_prefix(scheme + 3);
  rest = rest.substr(0, rest.find('/'));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos) return std::pair{std::string(rest), std::string("1080")};
  return std::pair{std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1))};
}

// The WebSocket stream of one connection, plain or over TLS.
class Wire {
 public:
  virtual ~Wire() = default;
  virtual tcp::socket& socket() = 0;
  // Called in a fixed order on a connected socket: tls_handshake, then upgrade. After that
  // read_all runs beside the writes until the stream ends, and close relies on that running read.
  virtual asio::awaitable<beast::error_code> tls_handshake(std::string host) = 0;
  virtual asio::awaitable<std::pair<beast::error_code, unsigned>> upgrade(std::string host,
                                                                          std::string target) = 0;
  virtual asio::awaitable<beast::error_code> write(OutgoingMessage message) = 0;
  virtual asio::awaitable<beast::error_code> close() = 0;
  virtual asio::awaitable<void> read_all(Sender<IncomingFrame> out) = 0;

  // Ends every pending operation with an error; the stream is then only good for dropping.
  void cut() {
    // Set before the socket is closed, so that open_wire, which may still be resolving a name,
    // sees it and does not connect. Errors are ignored because the socket may not be open yet, or
    // no longer.
    released.store(true);
    beast::error_code ignored;
    socket().shutdown(tcp::socket::shutdown_both, ignored);
    socket().close(ignored);
  }
  // Set once cut: a connect still under way must not open the socket again.
  std::atomic<bool> released{false};
  // What the stream refers to (the TLS context), for as long as any operation holds the stream.
  std::shared_ptr<void> keep;
};

template <class Next>
class WireOver final : public Wire {
 public:
  // The arguments go through to the innermost layers: a strand alone for plain TCP, a strand and
  // the TLS context for TLS. Built on the strand, the stream's operations complete on it.
  template <class... Args>
  explicit WireOver(Args&&... args) : ws_(std::forward<Args>(args)...) {}

  tcp::socket& socket() override { return beast::get_lowest_layer(ws_); }

  asio::awaitable<beast::error_code> tls_handshake(std::string host) override {
    // Chosen at compile time because a plain socket has no TLS calls to compile. The plain case
    // reports success at once, so open_wire can make this call for both.
    if constexpr (std::is_same_v<Next, ssl::stream<tcp::socket>>) {
      auto& tls = ws_.next_layer();
      // SNI names a host, never an address.
      if (!is_ip_literal(host) && !SSL_set_tlsext_host_name(tls.native_handle(), host.c_str()))
        co_return beast::error_code(static_cast<int>(::ERR_get_error()),
                                    asio::error::get_ssl_category());
      // Both settings must precede the handshake. verify_peer demands a certificate chain that
      // leads to a trusted root, and the callback demands that the certificate names this host;
      // without it, a valid certificate for another host would pass.
      tls.set_verify_mode(ssl::verify_peer);
      tls.set_verify_callback(ssl::host_name_verification(host));
      auto [error] = co_await tls.async_handshake(ssl::stream_base::client, as_result);
      co_return error;
    } else {
      (void)host;
      co_return beast::error_code{};
    }
  }

  asio::awaitable<std::pair<beast::error_code, unsigned>> upgrade(std::string host,
                                                                  std::string target) override {
    // Only what the upgrade needs: Beast's own User-Agent goes, and no extension is offered.
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& req) { req.erase(http::field::user_agent); }));
    // Beast answers Pings itself but reports Pongs only through this callback, which runs inside a
    // read. So Pongs arrive only while read_all runs, and incoming_ is null outside that time.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong && incoming_)
        (void)incoming_->try_send(IncomingFrame{IncomingFrame::Kind::Pong, {}, std::nullopt});
    });
    websocket::response_type response;
    auto [error] = co_await ws_.async_handshake(response, host, target, as_result);
    // The status counts only together with the error: open_wire uses it when Beast says the
    // upgrade was declined.
    co_return std::pair{error, response.result_int()};
  }

  asio::awaitable<beast::error_code> write(OutgoingMessage message) override {
    if (message.kind == OutgoingMessage::Kind::Ping) {
      auto [error] = co_await ws_.async_ping({}, as_result);
      co_return error;
    }
    ws_.text(message.kind == OutgoingMessage::Kind::Text);
    // Beast masks while it copies into its own buffer: the one pass a client frame needs.
    const auto bytes = message.bytes();
    auto [error, n] = co_await ws_.async_write(asio::buffer(bytes.data(), bytes.size()), as_result);
    // Once the reader has seen the stream end, Beast fails every operation still under way as
    // aborted, even a write whose frame has wholly gone out. That frame was sent; how the
    // stream ended is the reader's to tell (for the auth message: "closed during auth").
    if (error == asio::error::operation_aborted && !bytes.empty() && n == bytes.size())
      co_return beast::error_code{};
    co_return error;
  }

  asio::awaitable<beast::error_code> close() override {
    // The pending read takes the service's answer; the close ends with it.
    auto [error] = co_await ws_.async_close(websocket::close_reason{}, as_result);
    co_return error;
  }

  asio::awaitable<void> read_all(Sender<IncomingFrame> out) override {
    incoming_ = &out;
    beast::flat_buffer buffer;
    for (;;) {
      auto [error, n] = co_await ws_.async_read(buffer, as_result);
      (void)n;
      if (error) {
        IncomingFrame end{IncomingFrame::Kind::Ended, {}, std::nullopt};
        if (error != websocket::error::closed && error != asio::error::eof &&
            error != ssl::error::stream_truncated)
          end.failure = error.message();
        incoming_ = nullptr;
        (void)co_await out.send(std::move(end));
        co_return;
      }
      // A full queue holds the reader here, with no Beast operation under way: a close still
      // reads the stream itself, and releasing the connection closes the queue. The frame is
      // named: g++ 12 mishandles a temporary handed to a coroutine inside co_await.
      IncomingFrame frame{ws_.got_text() ? IncomingFrame::Kind::Text : IncomingFrame::Kind::Binary,
                          beast::buffers_to_string(buffer.data()), std::nullopt};
      buffer.consume(buffer.size());
      auto sent = co_await out.send(std::move(frame));
      if (!sent) {
        incoming_ = nullptr;
        co_return;
      }
    }
  }

 private:
  websocket::stream<Next> ws_;
  Sender<IncomingFrame>* incoming_ = nullptr;  // while the reader runs, for Pongs
};

// Runs `work` to its end on `strand`; gives its result, or none when `limit` passed first
// (the work then goes on unobserved until its stream is cut). Only for work that holds
// everything it reads.
template <class T>
asio::awaitable<std::optional<T>> finish_within(asio::strand<asio::any_io_executor> strand,
                                                asio::awaitable<T> work,
                                                std::chrono::steady_clock::duration limit) {
  // One slot is enough for the single result, and the job can put it there even after the caller
  // has stopped waiting.
  auto [tx, rx] = make_channel<T>(1);
  // The job and the sender are passed as parameters, not captured: parameters move into the
  // coroutine's frame, while the lambda object itself is gone once this statement ends.
  asio::co_spawn(
      strand,
      [](Sender<T> result, asio::awaitable<T> job) -> asio::awaitable<void> {
        (void)result.try_send(co_await std::move(job));
      }(std::move(tx), std::move(work)),
      [](std::exception_ptr) {});
  auto got = co_await with_timeout(rx.receive(), limit);
  // The outer optional is empty when the limit passed, the inner one when the channel ended
  // without a result, for instance because the job threw. Callers see both as no result.
  if (!got || !*got) co_return std::nullopt;
  co_return std::move(**got);
}

}  // namespace

// The state behind a LiveConnection. Jobs on the strand hold the wire by their own shared_ptr, so
// the stream outlives this object for as long as an operation needs it.
struct LiveConnection::Impl {
  explicit Impl(asio::strand<asio::any_io_executor> s) : strand(std::move(s)) {}
  asio::strand<asio::any_io_executor> strand;
  std::shared_ptr<ssl::context> tls;  // outlives the stream that uses it
  std::shared_ptr<Wire> wire;
  LiveConnectionLimits limits;
  // Empty until connect_and_auth starts the reader; receive() gives nullopt until then.
  std::optional<Receiver<IncomingFrame>> incoming;
  // Set by send_on once a send has failed or run out of time, and not cleared again. Atomic
  // because it is read outside the strand.
  std::atomic<bool> broken{false};

  // The cut is posted because the socket may be used only on the strand, and the caller can be on
  // another thread. The copied pointer keeps the wire alive until the posted cut has run, even if
  // this object is gone by then.
  void release() {
    asio::post(strand, [wire = wire] { wire->cut(); });
  }
};

LiveConnection::LiveConnection(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
LiveConnection::LiveConnection(LiveConnection&&) noexcept = default;
// The connection held so far is cut before it is replaced. The moved-from object is left without
// an impl, so its destructor cuts nothing.
LiveConnection& LiveConnection::operator=(LiveConnection&& other) noexcept {
  if (this != &other) {
    if (impl_) impl_->release();
    impl_ = std::move(other.impl_);
  }
  return *this;
}
// Does not wait: the pending read ends with an error once the cut has run, and the reader then
// lets go of the wire.
LiveConnection::~LiveConnection() {
  if (impl_) impl_->release();
}

asio::awaitable<std::optional<IncomingFrame>> LiveConnection::receive() {
  // A moved-from connection behaves like one that has ended.
  if (!impl_ || !impl_->incoming) co_return std::nullopt;
  co_return co_await impl_->incoming->receive();
}

bool LiveConnection::broken() const {
  return !impl_ || impl_->broken.load();
}

std::optional<IncomingFrame> LiveConnection::try_receive() {
  if (!impl_ || !impl_->incoming) return std::nullopt;
  return impl_->incoming->try_receive();
}

bool LiveConnection::frame_ready() const {
  return !impl_ || !impl_->incoming || impl_->incoming->ready();
}

asio::awaitable<void> LiveConnection::wait_frame() {
  if (!impl_ || !impl_->incoming) co_return;
  co_await impl_->incoming->wait_ready();
}

ReadyEvent LiveConnection::frame_event() const {
  if (!impl_ || !impl_->incoming) return ReadyEvent::always();
  return impl_->incoming->ready_event();
}

std::size_t LiveConnection::queued() const {
  return impl_ && impl_->incoming ? impl_->incoming->size() : 0;
}

namespace {

using ConnectResult = std::expected<void, HandshakeFailure>;

// Why the tunnel could not be opened, or none when it stands.
asio::awaitable<std::optional<std::string>> tunnel_through_proxy(Wire& wire, const LiveUrl& url) {
  http::request<http::empty_body> req{http::verb::connect, url.host_header, 11};
  req.set(http::field::host, url.host_header);
  auto [write_error, written] = co_await http::async_write(wire.socket(), req, as_result);
  (void)written;
  if (write_error) co_return write_error.message();
  beast::flat_buffer buffer;
  http::response_parser<http::empty_body> parser;
  parser.skip(true);  // a CONNECT answer has no body
  auto [read_error, read] =
      co_await http::async_read_header(wire.socket(), buffer, parser, as_result);
  (void)read;
  if (read_error) co_return read_error.message();
  if (const unsigned status = parser.get().result_int(); status != 200)
    co_return fmt::format("the proxy answered {} to the tunnel's request", status);
  co_return std::nullopt;
}

asio::awaitable<ConnectResult> open_wire(std::shared_ptr<Wire> wire, std::string url_text,
                                         LiveUrl url) {
  auto executor = co_await asio::this_coro::executor;
  auto proxy = proxy_for(url_text, url);
  tcp::resolver resolver(executor);
  const std::string& host = proxy ? proxy->first : url.host;
  const std::string& port = proxy ? proxy->second : url.port;
  const std::string_view what = proxy ? "the proxy " : "";
  auto [resolve_error, endpoints] = co_await resolver.async_resolve(host, port, as_result);
  if (resolve_error)
    co_return std::unexpected(HandshakeFailure{
        std::nullopt, fmt::format("cannot resolve {}{}: {}", what, host, resolve_error.message())});
  if (wire->released.load())
    co_return std::unexpected(HandshakeFailure{
        std::nullopt, asio::error::make_error_code(asio::error::operation_aborted).message()});
  auto [connect_error, endpoint] =
      co_await asio::async_connect(wire->socket(), endpoints, as_result);
  (void)endpoint;
  if (connect_error)
    co_return std::unexpected(HandshakeFailure{
        std::nullopt,
        fmt::format("cannot connect to {}{}:{}: {}", what, host, port, connect_error.message())});
  if (proxy) {
    if (auto failure = co_await tunnel_through_proxy(*wire, url))
      co_return std::unexpected(HandshakeFailure{std::nullopt, "proxy: " + *failure});
  }
  if (auto error = co_await wire->tls_handshake(url.host))
    co_return std::unexpected(HandshakeFailure{std::nullopt, error.message()});
  auto [upgrade_error, status] = co_await wire->upgrade(url.host_header, url.target);
  if (upgrade_error == websocket::error::upgrade_declined && status != 0 && status != 101)
    co_return std::unexpected(HandshakeFailure{status, upgrade_error.message()});
  if (upgrade_error)
    co_return std::unexpected(HandshakeFailure{std::nullopt, upgrade_error.message()});
  co_return ConnectResult{};
}

struct WriteOutcome {
  beast::error_code error;
  bool timed_out = false;
};

// On the strand: one write, awaited to its end. When the limit passes first the connection is
// marked broken and cut, which ends the write with an error; until then its message's bytes
// are still read.
asio::awaitable<WriteOutcome> write_within(std::shared_ptr<LiveConnection::Impl> impl,
                                           OutgoingMessage message) {
  struct Watch {
    bool written = false;
    bool timed_out = false;
  };
  auto watch = std::make_shared<Watch>();
  asio::steady_timer limit(co_await asio::this_coro::executor, impl->limits.send);
  // The handler runs on the strand too, so it and the end of the write never overlap; a
  // handler that comes after the write (cancelled or not) finds it written and does nothing.
  limit.async_wait([impl, watch](beast::error_code error) {
    if (error || watch->written) return;
    watch->timed_out = true;
    impl->broken.store(true);
    impl->wire->cut();
  });
  auto error = co_await impl->wire->write(std::move(message));
  watch->written = true;
  limit.cancel();
  co_return WriteOutcome{error, watch->timed_out};
}

asio::awaitable<std::expected<void, LiveConnectError>> send_on(
    std::shared_ptr<LiveConnection::Impl> impl, OutgoingMessage message) {
  if (impl->broken.load())
    co_return std::unexpected(LiveConnectError::network(std::string(kSendTimeout)));
  // The write is awaited to its end in every case, as it may read the caller's bytes, so asio
  // is given no cancellation slot to abandon it by. A caller's cancellation cuts the connection
  // instead, which ends the write at once.
  auto slot = (co_await asio::this_coro::cancellation_state).slot();
  if (slot.is_connected()) {
    slot.assign([impl](asio::cancellation_type_t type) {
      if (type == asio::cancellation_type::none) return;
      asio::post(impl->strand, [impl] {
        impl->broken.store(true);
        impl->wire->cut();
      });
    });
  }
  auto strand = impl->strand;
  auto outcome = co_await asio::co_spawn(
      strand, write_within(impl, std::move(message)),
      asio::bind_cancellation_slot(asio::cancellation_slot(), asio::use_awaitable));
  if (slot.is_connected()) slot.clear();
  if (!outcome.timed_out && !outcome.error) co_return std::expected<void, LiveConnectError>{};
  // Whatever part of the frame went out, the stream can carry nothing more.
  impl->broken.store(true);
  impl->release();
  if (outcome.timed_out)
    co_return std::unexpected(LiveConnectError::network(std::string(kSendTimeout)));
  co_return std::unexpected(LiveConnectError::network(outcome.error.message()));
}

// The first Text message within the answer limit, skipping everything else.
asio::awaitable<std::expected<AuthReply, LiveConnectError>> await_auth_reply(
    LiveConnection& connection, std::chrono::steady_clock::duration limit) {
  // One deadline covers the whole wait, so skipped frames do not extend it: with a limit of 10
  // seconds, a Binary frame after 4 leaves 6 for the rest.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
      co_return std::unexpected(LiveConnectError::network(std::string(kAuthTimeout)));
    auto frame = co_await with_timeout(connection.receive(), left);
    if (!frame) co_return std::unexpected(LiveConnectError::network(std::string(kAuthTimeout)));
    // An empty inner optional means that the channel has ended, which differs from the timeout
    // tested above.
    if (!*frame)
      co_return std::unexpected(LiveConnectError::network(std::string(kClosedDuringAuth)));
    switch ((*frame)->kind) {
      case IncomingFrame::Kind::Text:
        co_return read_auth_reply((*frame)->payload);
      case IncomingFrame::Kind::Binary:
      case IncomingFrame::Kind::Pong:
        continue;
      case IncomingFrame::Kind::Ended:
        if ((*frame)->failure)
          co_return std::unexpected(LiveConnectError::network(*(*frame)->failure));
        co_return std::unexpected(LiveConnectError::network(std::string(kClosedDuringAuth)));
    }
  }
}

}  // namespace

asio::awaitable<std::expected<LiveAuthorized, LiveConnectError>> connect_and_auth(
    std::string url, AuthMessage auth, LiveConnectionLimits limits) {
  auto parts = parse_live_url(url);
  if (!parts) co_return std::unexpected(LiveConnectError::network(parts.error()));

  auto impl =
      std::make_shared<LiveConnection::Impl>(asio::make_strand(co_await asio::this_coro::executor));
  impl->limits = limits;
  if (parts->tls) {
    impl->tls = std::make_shared<ssl::context>(ssl::context::tls_client);
    beast::error_code error;
    impl->tls->set_default_verify_paths(error);
    if (error) co_return std::unexpected(LiveConnectError::network(error.message()));
    impl->wire = std::make_shared<WireOver<ssl::stream<tcp::socket>>>(impl->strand, *impl->tls);
    impl->wire->keep = impl->tls;
  } else {
    impl->wire = std::make_shared<WireOver<tcp::socket>>(impl->strand);
  }
  LiveConnection connection(impl);

  auto opened =
      co_await finish_within(impl->strand, open_wire(impl->wire, url, *parts), limits.connect);
  if (!opened) co_return std::unexpected(LiveConnectError::network(std::string(kConnectTimeout)));
  if (!*opened) co_return std::unexpected(classify_handshake_error(opened->error()));

  // The one reader of this connection, from here to its end.
  auto [tx, rx] = make_channel<IncomingFrame>(limits.incoming_frames);
  impl->incoming.emplace(std::move(rx));
  asio::co_spawn(
      impl->strand,
      [](std::shared_ptr<Wire> wire, Sender<IncomingFrame> out) -> asio::awaitable<void> {
        co_await wire->read_all(std::move(out));
      }(impl->wire, std::move(tx)),
      [](std::exception_ptr) {});

  auto auth_message = OutgoingMessage::text(auth.to_json());
  auto sent = co_await send_on(impl, std::move(auth_message));
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  auto reply = co_await await_auth_reply(connection, limits.answer);
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return LiveAuthorized{std::move(connection), std::move(reply->plan), reply->progress};
}

asio::awaitable<std::expected<void, LiveConnectError>> send_with_timeout(LiveConnection& connection,
                                                                         OutgoingMessage message) {
  if (!connection.impl_)
    co_return std::unexpected(LiveConnectError::network(std::string(kSendTimeout)));
  co_return co_await send_on(connection.impl_, std::move(message));
}

// Takes the connection over, so it is cut on return whether or not the service answered. A broken
// one skips the closing handshake, as its stream can carry no more frames.
asio::awaitable<void> close_gracefully(LiveConnection connection) {
  auto impl = connection.impl_;
  if (!impl || impl->broken.load()) co_return;
  auto closed = co_await finish_within(
      impl->strand,
      [](std::shared_ptr<Wire> wire) -> asio::awaitable<beast::error_code> {
        co_return co_await wire->close();
      }(impl->wire),
      impl->limits.close);
  // Only a missing result is logged; a close that ended in time with an error passes silently.
  if (!closed) log_warn(kLogTarget, "the server did not confirm the end of the session in time");
  // Released when `connection` goes.
}

}  // namespace hushmark::client
