// obs_ws_call: one request to OBS Studio's obs-websocket server on 127.0.0.1, for the check in
// real OBS Studio. Connects (again and again until the time limit, while OBS is starting),
// identifies with RPC version 1 (authentication off), sends the request and prints its
// responseData, or one member of it, as compact JSON. With --expect, the printed object is
// compared with the expected members and every difference is reported.
//
//   obs_ws_call --port PORT [--timeout SECONDS] [--select MEMBER] [--expect JSON]
//               REQUEST_TYPE [REQUEST_DATA_JSON]
//
// Exit status: 0 done (and matched), 1 the request failed or the settings differ, 2 bad
// arguments, 3 no answer within the time limit.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/serialize.hpp>

#include "tests/obs_studio/settings_match.hpp"
#include "tests/obs_studio/ws_protocol.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace json = boost::json;
using hushmark::obs_studio::ProtocolError;
using tcp = asio::ip::tcp;

constexpr int kExitMismatch = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTimeout = 3;
constexpr auto kRetryPause = std::chrono::milliseconds(250);

// Port 0 and an empty request_type stand for "not given", which parse_options rejects at its end.
// An absent expect means no comparison is made.
struct Options {
  unsigned short port = 0;
  std::chrono::milliseconds timeout{10000};
  std::string select;
  std::optional<json::object> expect;
  std::string request_type;
  json::object request_data;
};

// What the exchange has reached, for the message when the time limit cuts it short.
struct Progress {
  // Updated ahead of the steps that can wait or fail, so both a caught network error and the time
  // limit can name the step that was under way.
  std::string stage = "connecting";
  std::string last_failure;
  // Empty until an exchange ends with a final answer. The outer optional tells "no answer in time"
  // from the inner error, which is an answer that reports failure.
  std::optional<std::expected<json::object, ProtocolError>> outcome;
};

int usage(std::string_view why) {
  // The precision in %.*s bounds the print, since a string_view need not end in a null character.
  std::fprintf(stderr,
               "obs_ws_call: %.*s\nusage: obs_ws_call --port PORT [--timeout SECONDS] "
               "[--select MEMBER] [--expect JSON] REQUEST_TYPE [REQUEST_DATA_JSON]\n",
               static_cast<int>(why.size()), why.data());
  return kExitUsage;
}

std::optional<long> parse_number(std::string_view text) {
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: for "80x" from_chars stops at the x, so end falls short and
  // the result is nullopt. Empty text and values too large for long set ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::expected<Options, std::string> parse_options(int argc, char** argv) {
  Options options;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not see it again as a
    // positional. Gives nullopt when the option is the last argument.
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (arg == "--port" || arg == "--timeout" || arg == "--select" || arg == "--expect") {
      auto v = value();
      if (!v) return std::unexpected(fmt::format("{} needs a value", arg));
      if (arg == "--port") {
        auto n = parse_number(*v);
        // The range is checked on the long, before the cast to unsigned short could wrap it: 65537
        // would otherwise become port 1.
        if (!n || *n <= 0 || *n > 65535) return std::unexpected(fmt::format("bad port {}", *v));
        options.port = static_cast<unsigned short>(*n);
      } else if (arg == "--timeout") {
        auto n = parse_number(*v);
        if (!n || *n <= 0 || *n > 3600) return std::unexpected(fmt::format("bad timeout {}", *v));
        // Whole seconds on the command line, held as milliseconds: 5 becomes 5000.
        options.timeout = std::chrono::seconds(*n);
      } else if (arg == "--select") {
        options.select = *v;
      } else {
        auto expected = hushmark::obs_studio::parse_object(*v);
        if (!expected)
          return std::unexpected(fmt::format("--expect: {}", to_string(expected.error())));
        options.expect = std::move(*expected);
      }
    } else if (positional == 0) {
      options.request_type = arg;
      ++positional;
    } else if (positional == 1) {
      auto data = hushmark::obs_studio::parse_object(arg);
      if (!data) return std::unexpected(fmt::format("request data: {}", to_string(data.error())));
      options.request_data = std::move(*data);
      ++positional;
    } else {
      return std::unexpected(fmt::format("unexpected argument {}", arg));
    }
  }
  // Checked only after the loop, because options and positional arguments may come in any order.
  if (options.port == 0) return std::unexpected("--port is required");
  if (options.request_type.empty()) return std::unexpected("REQUEST_TYPE is required");
  return options;
}

using Stream = websocket::stream<beast::tcp_stream>;

asio::awaitable<std::string> read_text(Stream& ws) {
  beast::flat_buffer buffer;
  // Completes when a whole WebSocket message is in, even if it came in several frames. A network
  // failure is thrown as system_error rather than returned.
  co_await ws.async_read(buffer, asio::use_awaitable);
  co_return beast::buffers_to_string(buffer.data());
}

// One connection: handshake, Hello, Identify, the request and its response.
asio::awaitable<std::expected<json::object, ProtocolError>> one_exchange(const Options& options,
                                                                         Progress& progress) {
  // Two kinds of failure leave this coroutine: replies that the protocol readers reject are
  // returned as ProtocolError, while network errors are thrown and caught in exchange(). The
  // stream is local, so each attempt starts with a fresh socket and the old one is closed on the
  // way out.
  auto executor = co_await asio::this_coro::executor;
  Stream ws(executor);
  progress.stage = "connecting";
  co_await beast::get_lowest_layer(ws).async_connect(
      tcp::endpoint(asio::ip::address_v4::loopback(), options.port), asio::use_awaitable);
  // Has to be set before the handshake, since it adds a header to the upgrade request. The
  // subprotocol asks for the JSON form of the messages.
  ws.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
    request.set(beast::http::field::sec_websocket_protocol, "obswebsocket.json");
  }));
  progress.stage = "opening the WebSocket";
  co_await ws.async_handshake(fmt::format("127.0.0.1:{}", options.port), "/", asio::use_awaitable);
  ws.text(true);

  progress.stage = "awaiting Hello";
  // The server speaks first: Identify goes out only after Hello has been read and accepted, and
  // the request only after Identified.
  auto hello = hushmark::obs_studio::read_hello(co_await read_text(ws));
  if (!hello) co_return std::unexpected(hello.error());
  const std::string identify = hushmark::obs_studio::identify_message();
  // asio::buffer only refers to the string's memory, so identify must stay alive until the write
  // completes; the same holds for request below.
  co_await ws.async_write(asio::buffer(identify), asio::use_awaitable);
  progress.stage = "awaiting Identified";
  auto identified = hushmark::obs_studio::read_identified(co_await read_text(ws));
  if (!identified) co_return std::unexpected(identified.error());

  // A fixed id is enough, as each connection carries a single request. read_response is given the
  // same "1".
  const std::string request =
      hushmark::obs_studio::request_message(options.request_type, "1", options.request_data);
  co_await ws.async_write(asio::buffer(request), asio::use_awaitable);
  progress.stage = fmt::format("awaiting the response to {}", options.request_type);
  auto response = hushmark::obs_studio::read_response(co_await read_text(ws), "1");
  // as_tuple turns a failed close into a value. Thrown instead, it would discard the response and
  // make exchange() repeat a request that was already answered.
  auto [ec] =
      co_await ws.async_close(websocket::close_code::normal, asio::as_tuple(asio::use_awaitable));
  (void)ec;  // the answer is in; a close that fails changes nothing
  co_return response;
}

// Retries while OBS is not listening yet or not ready for requests; the caller's time limit
// ends the attempts.
asio::awaitable<void> exchange(const Options& options, Progress& progress) {
  // options and progress are references held across suspensions, so the caller must keep both
  // alive while the io_context runs.
  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (;;) {
    try {
      auto outcome = co_await one_exchange(options, progress);
      // Only the not-ready status is worth another attempt. Any other protocol error, such as a
      // rejected Hello or a request that failed for another reason, is final and is stored as the
      // outcome.
      const bool not_ready = !outcome &&
                             outcome.error().kind == ProtocolError::Kind::kRequestFailed &&
                             outcome.error().status_code == hushmark::obs_studio::kStatusNotReady;
      if (!not_ready) {
        progress.outcome = std::move(outcome);
        co_return;
      }
      progress.last_failure = to_string(outcome.error());
    } catch (const boost::system::system_error& e) {
      // Reads, for example, "connecting: Connection refused" while nothing listens on the port.
      progress.last_failure = fmt::format("{}: {}", progress.stage, e.code().message());
    }
    // The pause stands after the try block because co_await is not allowed inside a catch handler;
    // both kinds of retry pass through it.
    pause.expires_after(kRetryPause);
    co_await pause.async_wait(asio::use_awaitable);
  }
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) return usage(options.error());

  asio::io_context io;
  Progress progress;
  asio::co_spawn(io, exchange(*options, progress), asio::detached);
  // Returns as soon as the coroutine has finished and no work is left, or when the time limit is
  // reached. An outcome that is still empty afterwards is therefore reported as a timeout.
  io.run_for(options->timeout);
  if (!progress.outcome) {
    std::fprintf(
        stderr, "obs_ws_call: %s: no answer within %lld s (%s%s%s)\n",
        options->request_type.c_str(), static_cast<long long>(options->timeout.count() / 1000),
        progress.stage.c_str(),
        progress.last_failure.empty() ? "" : "; last failure: ", progress.last_failure.c_str());
    return kExitTimeout;
  }
  // The first dereference opens the optional, which is known to be filled here; the test is on the
  // expected inside it.
  if (!*progress.outcome) {
    std::fprintf(stderr, "obs_ws_call: %s: %s\n", options->request_type.c_str(),
                 to_string(progress.outcome->error()).c_str());
    return kExitMismatch;
  }

  json::object shown = std::move(**progress.outcome);
  if (!options->select.empty()) {
    // Looks at top-level members only. A member that is missing or is not an object ends the run
    // with the full response in the message.
    const json::value* member = shown.if_contains(options->select);
    if (member == nullptr || !member->is_object()) {
      std::fprintf(stderr, "obs_ws_call: %s: no object \"%s\" in %s\n",
                   options->request_type.c_str(), options->select.c_str(),
                   json::serialize(shown).c_str());
      return kExitMismatch;
    }
    // member points into shown, so the selected object is copied out before shown is overwritten.
    json::object selected = member->as_object();
    shown = std::move(selected);
  }
  // Printed before the comparison, so standard output carries the object even when it does not
  // match.
  std::printf("%s\n", json::serialize(shown).c_str());
  if (options->expect) {
    // Compares what was printed: with --select, the expected members are those of the selected
    // object.
    const auto mismatches = hushmark::obs_studio::settings_mismatches(shown, *options->expect);
    for (const auto& line : mismatches)
      std::fprintf(stderr, "obs_ws_call: %s: %s\n", options->request_type.c_str(), line.c_str());
    if (!mismatches.empty()) return kExitMismatch;
  }
  return 0;
}
