// The Beast side of the fake service. All Beast and asio::ssl code of the test support lives
// here so that it is compiled once.

#include "tests/support/fake_service.hpp"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio.hpp>
#include <boost/asio/experimental/as_tuple.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "tests/support/loopback_listener.hpp"

namespace hushmark::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
// Makes a co_await hand back the error code as a tuple element instead of throwing, so a client
// that hangs up is an ordinary result to check.
constexpr auto as_result = asio::experimental::as_tuple(asio::use_awaitable);

struct FakeService::Impl {
  // Declared first so that they outlive the I/O context: connection coroutines still pending
  // at shutdown are destroyed with it and report their close here.
  mutable std::mutex mutex;
  // Notified after each change to recorded, accepted or open, so that the wait functions check
  // their condition again.
  mutable std::condition_variable changed;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  std::vector<RecordedRequest> recorded;
  std::size_t accepted = 0;
  std::size_t open = 0;

  // The concurrency hint of 2 matches the two threads that serve() starts.
  asio::io_context io{2};
  std::optional<asio::ssl::context> tls;
  tcp::acceptor acceptor{io};
  std::vector<std::thread> threads;
  // Like scheme, host and port, this is set before the threads start and only read afterwards, so
  // it is used without the mutex.
  bool drop_reused_connections = false;
  std::string scheme = "http";
  std::string host;
  std::uint16_t port = 0;

  // The request is recorded before its answer is chosen, so unrouted requests count too and
  // wait_for_count can return before the answer is written. The handler is copied under the lock
  // but called after its release: it can call route() or requests() without deadlock, and
  // replacing the route meanwhile leaves the running copy intact. Both I/O threads can be inside
  // the same handler at once, so a handler with state needs its own lock.
  ScriptedResponse dispatch(const RecordedRequest& request) {
    Handler handler;
    {
      std::lock_guard lock(mutex);
      recorded.push_back(request);
      auto it = routes.find({request.method, request.path()});
      if (it != routes.end()) handler = it->second;
    }
    changed.notify_all();
    if (!handler) return status_response(404);
    return handler(request);
  }

  // A request that is received but never answered.
  void record_only(const RecordedRequest& request) {
    {
      std::lock_guard lock(mutex);
      recorded.push_back(request);
    }
    changed.notify_all();
  }

  void connection_opened() {
    {
      std::lock_guard lock(mutex);
      ++accepted;
      ++open;
    }
    changed.notify_all();
  }
  void connection_closed() {
    {
      std::lock_guard lock(mutex);
      --open;
    }
    changed.notify_all();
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
  out.arrived = std::chrono::steady_clock::now();
  return out;
}

// Answers requests one after another on a plain or TLS stream; returning is what ends the
// connection, since serve_connection then shuts it down. If a script sets several faults,
// close_without_answer wins over endless_body, which wins over truncate_body_at.
template <class Stream>
asio::awaitable<void> serve_http(FakeService::Impl& impl, Stream& stream) {
  auto executor = co_await asio::this_coro::executor;
  // Kept across requests because one read may already take in bytes of the next. The parser is new
  // each round, as it holds a single message.
  beast::flat_buffer buffer;
  for (std::size_t served = 0;; ++served) {
    http::request_parser<http::string_body> parser;
    // A body above 16 MiB fails the read, which ends the connection without recording the request.
    parser.body_limit(16 * 1024 * 1024);
    auto [read_error, read_bytes] = co_await http::async_read(stream, buffer, parser, as_result);
    (void)read_bytes;
    if (read_error) co_return;
    auto req = parser.release();
    // served is 0 for the first request on a connection, so the drop starts with the second.
    if (impl.drop_reused_connections && served > 0) {
      impl.record_only(record(req));
      co_return;
    }
    ScriptedResponse answer = impl.dispatch(record(req));
    if (answer.delay.count() > 0) {
      // The wait suspends this coroutine and frees its thread for other connections. It also comes
      // before a close_without_answer.
      asio::steady_timer timer(executor, answer.delay);
      co_await timer.async_wait(as_result);
    }
    if (answer.close_without_answer) co_return;

    http::response<http::string_body> res;
    res.version(req.version());
    res.result(answer.status);
    // insert() adds a field where set() would replace it, so repeated set-cookie headers all go
    // out.
    for (const auto& [name, value] : answer.headers) res.insert(name, value);
    res.body() = answer.body;
    res.keep_alive(req.keep_alive() && !answer.truncate_body_at);
    // Sets Content-Length from the whole body, even when only part of it is sent below.
    res.prepare_payload();

    if (answer.endless_body) {
      res.keep_alive(false);
      // Replaces the computed length with 2^40 bytes (1 TiB), out of reach at one byte per 50 ms.
      // Only the header of res is sent; the scripted body is not used.
      res.content_length(std::uint64_t{1} << 40);
      http::response_serializer<http::string_body> serializer(res);
      auto [header_error, header_bytes] =
          co_await http::async_write_header(stream, serializer, as_result);
      (void)header_bytes;
      asio::steady_timer pause(executor);
      while (!header_error) {
        auto [write_error, one] =
            co_await asio::async_write(stream, asio::buffer(" ", 1), as_result);
        (void)one;
        if (write_error) co_return;
        pause.expires_after(std::chrono::milliseconds(50));
        co_await pause.async_wait(as_result);
      }
      co_return;
    }
    if (answer.truncate_body_at) {
      http::response_serializer<http::string_body> serializer(res);
      auto [header_error, header_bytes] =
          co_await http::async_write_header(stream, serializer, as_result);
      (void)header_bytes;
      if (header_error) co_return;
      // With a 10-byte body, a limit of 4 announces 10 bytes and sends 4. A limit of 50 sends all
      // 10, and the connection still ends.
      std::size_t keep = std::min(*answer.truncate_body_at, answer.body.size());
      co_await asio::async_write(stream, asio::buffer(answer.body.data(), keep), as_result);
      co_return;
    }
    auto [write_error, written] = co_await http::async_write(stream, res, as_result);
    (void)written;
    if (write_error || !res.keep_alive()) co_return;
  }
}

asio::awaitable<void> serve_connection(FakeService::Impl& impl, tcp::socket socket) {
  impl.connection_opened();
  // Lowers the open count on every way out: the early return after a failed handshake, and the
  // destruction of a coroutine still suspended at shutdown.
  struct Closed {
    FakeService::Impl& impl;
    ~Closed() { impl.connection_closed(); }
  } closed{impl};

  if (impl.tls) {
    asio::ssl::stream<tcp::socket> stream(std::move(socket), *impl.tls);
    auto [handshake_error] =
        co_await stream.async_handshake(asio::ssl::stream_base::server, as_result);
    if (handshake_error) co_return;
    co_await serve_http(impl, stream);
    beast::error_code ignored;
    // Acts on the TCP socket below the TLS layer, so the client sees the stream end without a TLS
    // closing message.
    stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
  } else {
    co_await serve_http(impl, socket);
    beast::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
  }
}

asio::awaitable<void> accept_loop(FakeService::Impl& impl) {
  for (;;) {
    auto [error, socket] = co_await impl.acceptor.async_accept(as_result);
    if (error) {
      // An aborted wait or a closed acceptor ends the loop; after other errors it goes on
      // accepting.
      if (error == asio::error::operation_aborted || !impl.acceptor.is_open()) co_return;
      continue;
    }
    asio::co_spawn(impl.io, serve_connection(impl, std::move(socket)), asio::detached);
  }
}

}  // namespace

FakeService::FakeService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Listening is set up before any thread starts, so a failure can return with nothing to stop. The
// accept loop keeps a reference to the Impl, which stays valid because moving the unique_ptr does
// not move the object.
std::expected<std::unique_ptr<FakeService>, std::string> FakeService::create(
    FakeServiceOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->drop_reused_connections = options.drop_reused_connections;
  auto listening = listen_on_loopback(*impl, options.bind_address, options.tls, "https");
  if (!listening) return std::unexpected(listening.error());
  serve(*impl, [](Impl& i) { return accept_loop(i); });
  return std::unique_ptr<FakeService>(new FakeService(std::move(impl)));
}

// The threads must be joined before the Impl is destroyed, as they run on its I/O context. Defined
// here because the header only declares Impl.
FakeService::~FakeService() {
  stop_serving(*impl_);
}

std::uint16_t FakeService::port() const {
  return impl_->port;
}

std::string FakeService::origin() const {
  return origin_with_host(impl_->host);
}

// The host goes in unchanged, so an IPv6 address needs its brackets, as in "[::1]".
std::string FakeService::origin_with_host(std::string_view host) const {
  return impl_->scheme + "://" + std::string(host) + ":" + std::to_string(impl_->port);
}

void FakeService::route(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

// Counts from the start of the service, not from this call, so requests that arrived earlier
// satisfy it at once. On a timeout the result is that of a last check.
bool FakeService::wait_for_count(std::string_view method, std::string_view path, std::size_t n,
                                 std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] {
    std::size_t seen = 0;
    for (const auto& r : impl_->recorded)
      if (r.method == method && r.path() == path) ++seen;
    return seen >= n;
  });
}

std::size_t FakeService::connections_accepted() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

std::size_t FakeService::connections_open() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open;
}

// Waits for exactly n, so a count that passes through n briefly can be missed, and 0 already holds
// before the first client connects.
bool FakeService::wait_for_open_connections(std::size_t n,
                                            std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->open == n; });
}

}  // namespace hushmark::testing
