#pragma once
// The module's one client of the service's HTTP API (and of the site's update feed): one
// libcurl multi handle, asynchronous operations, every failure an ApiError.

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "client/api/api_error.hpp"
#include "client/api/api_records.hpp"
#include "client/api/http_exchange.hpp"

namespace hushmark::client {

namespace asio = boost::asio;

struct ApiLimits {
  std::chrono::milliseconds request_timeout{20000};  // the whole exchange, body included
  std::chrono::milliseconds connect_timeout{10000};
};

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;
  std::string body;
  // Set when the body did not arrive whole (the headers did).
  std::optional<std::string> body_error;
};

class CurlDriver;

class Api : public std::enable_shared_from_this<Api> {
 public:
  // Proxies and certificate roots are taken from the environment here, once. Fails with
  // UnexpectedResponse when the client cannot be built (a user agent with a control character).
  static std::expected<std::shared_ptr<Api>, ApiError> create(std::string base_url,
                                                              std::string user_agent,
                                                              ApiLimits limits = {});
  ~Api();

  const std::string& base_url() const { return base_url_; }

  asio::awaitable<std::expected<DeviceCode, ApiError>> device_code();
  asio::awaitable<std::expected<DevicePoll, ApiError>> device_poll(std::string device_code);
  asio::awaitable<std::expected<TokenPair, ApiError>> refresh(std::string refresh_token);
  asio::awaitable<std::expected<void, ApiError>> logout(std::string access_token);
  asio::awaitable<std::expected<QuotaInfo, ApiError>> quota(std::string access_token);
  asio::awaitable<std::expected<Release, ApiError>> latest_release(std::string url);

  // Building blocks.
  HttpRequest post(std::string_view path) const;  // with X-Requested-With
  HttpRequest get(std::string_view path) const;
  // Sends and maps the status; a 2xx answer is handed back.
  asio::awaitable<std::expected<HttpResponse, ApiError>> send(HttpRequest request);

  // Requests on the multi handle right now (a cancelled wait takes its request off).
  std::size_t pending_requests() const;
  // Blocks until exactly n requests are pending, or the limit has passed (then false).
  bool wait_for_pending_requests(std::size_t n, std::chrono::milliseconds limit) const;

 private:
  Api(std::string base_url, std::shared_ptr<CurlDriver> driver);
  std::string base_url_;
  std::shared_ptr<CurlDriver> driver_;
};

// The outcome of one exchange as the API sees it.
std::expected<HttpResponse, ApiError> map_outcome(HttpOutcome outcome);

// Reads a 2xx body with a record reader; failures are UnexpectedResponse.
template <class Reader>
auto read_json(const HttpResponse& response, Reader reader)
    -> std::expected<typename decltype(reader(std::string_view()))::value_type, ApiError> {
  if (response.body_error)
    return std::unexpected(ApiError::unexpected_response(*response.body_error));
  auto record = reader(std::string_view(response.body));
  if (!record) return std::unexpected(ApiError::unexpected_response(record.error()));
  return std::move(*record);
}

// "device_code={form-encoded code}".
std::string form_encode_pair(std::string_view name, std::string_view value);

}  // namespace hushmark::client
