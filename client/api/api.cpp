/*
 * Turns each service call into an HTTP request, runs it on the curl driver and gives back a typed
 * value or an ApiError. A call builds its request with post or get, send awaits the driver, and
 * map_outcome lets only 2xx answers through; the call then reads what it needs from the JSON body
 * or the cookies. Tokens are handed in by the caller and handed back in results, not kept here, so
 * the object holds just the base URL and the shared driver. It must be owned by a shared_ptr, as
 * create arranges, because send takes a reference to itself for the length of the exchange.
 */
#include "client/api/api.hpp"

#include <boost/asio/use_awaitable.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "client/api/curl_driver.hpp"
#include "client/api/proxy_settings.hpp"
#include "client/api/response_headers.hpp"
#include "client/api/rfc3339.hpp"
#include "platform/tls_roots.hpp"

namespace hushmark::client {

namespace {

// Refuses control characters other than tab, above all CR and LF, which would end the header line
// and start another. Bytes from 128 up pass, and so does an empty value. The cast matters where
// char is signed: such bytes would be negative and fail the u < 32 test.
bool valid_header_value(std::string_view value) {
  for (char c : value) {
    auto u = static_cast<unsigned char>(c);
    if ((u < 32 && u != '\t') || u == 127) return false;
  }
  return true;
}

// Called for statuses outside 2xx. Those with no case of their own, such as 302 or 404, end as
// unexpected_response.
ApiError status_error(long status, const HttpHeaders& headers) {
  if (status == 401) return ApiError::session_invalid();
  if (status == 403) return ApiError::blocked();
  if (status == 429) {
    // The longest wait named by the three headers wins: short 5 and medium 60 give 60. The
    // optional keeps a header saying 0, which means no wait, apart from no usable header, which
    // means 30 seconds.
    std::optional<std::uint64_t> wait;
    for (auto name : {"retry-after-short", "retry-after-medium", "retry-after"}) {
      if (auto v = header_u64(headers, name)) wait = std::max(wait.value_or(0), *v);
    }
    // About 9.2 billion seconds, the most that still fits when the wait is converted to
    // nanoseconds. The cap also keeps the cast to a signed count below from turning negative.
    const std::uint64_t max_seconds =
        static_cast<std::uint64_t>(std::chrono::nanoseconds::max().count() / 1'000'000'000);
    const std::uint64_t seconds = std::min(wait.value_or(30), max_seconds);
    return ApiError::too_many_requests(std::chrono::seconds{static_cast<std::int64_t>(seconds)});
  }
  if (status >= 500 && status <= 599) return ApiError::service_unavailable(status_text(status));
  return ApiError::unexpected_response(status_text(status));
}

HttpRequest with_bearer(HttpRequest request, std::string_view access_token) {
  request.headers.push_back("authorization: Bearer " + std::string(access_token));
  return request;
}

}  // namespace

// Decides by how far the exchange got. A failure before complete headers is service_unavailable,
// since there is no status to judge. Once a status has arrived it takes precedence: a 401 whose
// body broke off is still session_invalid.
std::expected<HttpResponse, ApiError> map_outcome(HttpOutcome outcome) {
  const bool answered = outcome.headers_complete && outcome.status > 0;
  if (outcome.transport_failed && !answered)
    return std::unexpected(ApiError::service_unavailable(outcome.error));
  if (outcome.status < 200 || outcome.status > 299)
    return std::unexpected(status_error(outcome.status, outcome.headers));
  HttpResponse response;
  response.status = outcome.status;
  response.headers = std::move(outcome.headers);
  response.body = std::move(outcome.body);
  // A 2xx answer with a broken body still counts as a response, with the failure noted beside it.
  // A call that needs no body, such as logout, therefore succeeds.
  if (outcome.transport_failed) response.body_error = std::move(outcome.error);
  return response;
}

// Encodes name and value as HTML form data: a space becomes '+', and bytes outside letters, digits
// and "*-._" become %XX. The value "a b&c" comes out as "a+b%26c", so it cannot begin a second
// parameter.
std::string form_encode_pair(std::string_view name, std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto encode = [](std::string_view s, std::string& out) {
    for (char c : s) {
      // Unsigned, so that the shift and mask below give table indexes from 0 to 15: byte 0xC3
      // gives 12 and 3, written "%C3". A negative char would index before the table.
      auto u = static_cast<unsigned char>(c);
      if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '*' ||
          u == '-' || u == '.' || u == '_') {
        out += c;
      } else if (u == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[u >> 4];
        out += kHex[u & 15];
      }
    }
  };
  std::string out;
  encode(name, out);
  out += '=';
  encode(value, out);
  return out;
}

Api::Api(std::string base_url, std::shared_ptr<CurlDriver> driver)
    : base_url_(std::move(base_url)), driver_(std::move(driver)) {}

Api::~Api() = default;

std::expected<std::shared_ptr<Api>, ApiError> Api::create(std::string base_url,
                                                          std::string user_agent,
                                                          ApiLimits limits) {
  if (!valid_header_value(user_agent))
    return std::unexpected(
        ApiError::unexpected_response("failed to build the HTTP client: invalid user-agent value"));
  CurlSettings settings;
  settings.user_agent = std::move(user_agent);
  settings.request_timeout = limits.request_timeout;
  settings.connect_timeout = limits.connect_timeout;
  // Needs base_url intact, so it has to come before the move into the constructor at the end.
  settings.proxies = ProxySettings::from_env(base_url);
  // libcurl does not read SSL_CERT_FILE / SSL_CERT_DIR itself; where its TLS is OpenSSL it is
  // given them so that HTTP and WebSocket trust the same roots, on Windows the system's hold.
  auto roots = platform::tls_root_paths_from_env();
  settings.ca_file = std::move(roots.file);
  settings.ca_dir = std::move(roots.dir);
  auto driver = CurlDriver::create(std::move(settings));
  if (!driver)
    return std::unexpected(
        ApiError::unexpected_response("failed to build the HTTP client: " + driver.error()));
  // Owned by a shared_ptr from the start; without one, shared_from_this in send would throw
  // bad_weak_ptr.
  return std::shared_ptr<Api>(new Api(std::move(base_url), std::move(*driver)));
}

std::size_t Api::pending_requests() const {
  return driver_->active_transfers();
}

bool Api::wait_for_pending_requests(std::size_t n, std::chrono::milliseconds limit) const {
  return driver_->wait_for_active_transfers(n, limit);
}

// The URL is plain concatenation, and the paths used here begin with '/', so a base URL ending in
// '/' would give a double slash. The body stays empty unless the caller fills it, as refresh does.
HttpRequest Api::post(std::string_view path) const {
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.url = base_url_ + std::string(path);
  request.headers.push_back("X-Requested-With: XMLHttpRequest");
  return request;
}

HttpRequest Api::get(std::string_view path) const {
  HttpRequest request;
  // The method is left alone, so this relies on the default that HttpRequest starts with.
  request.url = base_url_ + std::string(path);
  return request;
}

asio::awaitable<std::expected<HttpResponse, ApiError>> Api::send(HttpRequest request) {
  // Every operation waits here, so this one reference keeps the client and its libcurl
  // thread alive for an answer still on its way when the owner lets go.
  auto self = shared_from_this();
  HttpOutcome outcome = co_await driver_->async_exchange(std::move(request), asio::use_awaitable);
  // Callers therefore see a response only for 2xx and need not check for error statuses
  // themselves.
  co_return map_outcome(std::move(outcome));
}

asio::awaitable<std::expected<DeviceCode, ApiError>> Api::device_code() {
  auto response = co_await send(post("/auth/device-code"));
  if (!response) co_return std::unexpected(response.error());
  auto body = read_json(*response, read_device_code_body);
  if (!body) co_return std::unexpected(body.error());
  auto expires_at = parse_rfc3339_utc(body->expires_at);
  if (!expires_at)
    co_return std::unexpected(ApiError::unexpected_response("expires_at: " + expires_at.error()));
  // The service gives the expiry as wall time, but the result carries a steady-clock deadline, so
  // later changes to the system clock do not move it. Both clocks are read back to back to
  // describe the same moment; a window of 600 s puts the deadline 600 s after monotonic_now.
  const auto monotonic_now = std::chrono::steady_clock::now();
  const auto wall_now =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  const auto window = device_code_window(*expires_at, wall_now);
  co_return DeviceCode{
      std::move(body->code), std::move(body->device_code),
      monotonic_now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(window)};
}

// The code is taken by value because an asio coroutine starts suspended: a view or reference could
// outlive the caller's string before the body runs. The same holds for the token parameters below.
asio::awaitable<std::expected<DevicePoll, ApiError>> Api::device_poll(std::string device_code) {
  auto request = get("/auth/device-poll");
  request.url += '?';
  request.url += form_encode_pair("device_code", device_code);
  auto response = co_await send(std::move(request));
  if (!response) co_return std::unexpected(response.error());
  auto body = read_json(*response, read_device_poll_body);
  if (!body) co_return std::unexpected(body.error());
  // Pending is a normal result, not an error, so the caller can tell "ask again" from a failure.
  if (body->status == "pending") co_return DevicePoll{DevicePoll::Pending{}};
  // Authorized without a refresh token is no use to the caller and falls through to the error
  // below. A missing email is tolerated and becomes an empty string.
  if (body->status == "authorized" && body->refresh_token)
    co_return DevicePoll{DevicePoll::Authorized{std::move(*body->refresh_token),
                                                body->user_email.value_or(std::string())}};
  co_return std::unexpected(ApiError::unexpected_response("device-poll status " + body->status));
}

asio::awaitable<std::expected<TokenPair, ApiError>> Api::refresh(std::string refresh_token) {
  auto request = post("/auth/refresh");
  request.headers.push_back("content-type: application/json");
  boost::json::object payload;
  payload["refreshToken"] = refresh_token;
  request.body = boost::json::serialize(payload);
  auto response = co_await send(std::move(request));
  if (!response) co_return std::unexpected(response.error());
  // 204 lies within 2xx, so map_outcome lets it through; here it means the session is over. Tested
  // before the cookies, as it would otherwise be reported as a missing access_token cookie.
  if (response->status == 204) co_return std::unexpected(ApiError::session_invalid());
  // The access token is taken from the cookie alone, while the refresh token may come from the
  // body or a cookie.
  auto access = cookie_value(response->headers, "access_token");
  if (!access) co_return std::unexpected(ApiError::unexpected_response("no access_token cookie"));
  auto refresh_cookie = cookie_value(response->headers, "refresh_token");
  auto body = read_json(*response, read_token_refresh_body);
  if (!body) co_return std::unexpected(body.error());
  // The body's refresh token wins over the cookie's. The body must be readable even when the
  // cookie is there, since a read error has already returned above. Only one of these two returns
  // runs, so access is moved from once.
  if (body->refresh_token) co_return TokenPair{std::move(*access), std::move(*body->refresh_token)};
  if (refresh_cookie) co_return TokenPair{std::move(*access), std::move(*refresh_cookie)};
  co_return std::unexpected(ApiError::unexpected_response("no refresh token"));
}

// Success rests on the status alone and the body is not read. A token the service no longer
// accepts comes back as session_invalid, which the caller may want to treat as already logged out.
asio::awaitable<std::expected<void, ApiError>> Api::logout(std::string access_token) {
  auto response = co_await send(with_bearer(post("/auth/logout"), access_token));
  if (!response) co_return std::unexpected(response.error());
  co_return std::expected<void, ApiError>();
}

asio::awaitable<std::expected<QuotaInfo, ApiError>> Api::quota(std::string access_token) {
  auto response = co_await send(with_bearer(get("/live/quota"), access_token));
  if (!response) co_return std::unexpected(response.error());
  co_return read_json(*response, read_quota_body);
}

// The caller gives a complete URL, so base_url_ plays no part, and no bearer token is added to a
// request that may go to another host.
asio::awaitable<std::expected<Release, ApiError>> Api::latest_release(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  auto response = co_await send(std::move(request));
  if (!response) co_return std::unexpected(response.error());
  co_return read_json(*response, read_release);
}

}  // namespace hushmark::client
