#pragma once
// An in-process HTTP/1.1 (optionally HTTPS) service on loopback with a kernel-chosen port.
// Each test scripts the answers per route and reads back the requests it received. Answers
// may be delayed; a delayed answer never holds up other connections.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hushmark::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query, as sent
  HeaderList headers;  // in the order received, names as sent
  std::string body;
  std::chrono::steady_clock::time_point arrived;  // when it was read whole

  std::string path() const;   // target without the query
  std::string query() const;  // after '?', empty when none
  // First value of a header (names compared case-insensitively); none when absent.
  std::optional<std::string> header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
};

struct ScriptedResponse {
  unsigned status = 200;
  HeaderList headers;  // sent as given; a name may repeat (set-cookie)
  std::string body;
  std::chrono::milliseconds delay{0};  // before the answer is written
  bool close_without_answer = false;   // drop the connection instead of answering
  // Write the headers, then drop the connection after this many bytes of the body.
  std::optional<std::size_t> truncate_body_at;
  // Write the headers (announcing a huge body), then one byte of the body every 50 ms for as
  // long as the client reads: a body that never ends.
  bool endless_body = false;
};

ScriptedResponse json_response(unsigned status, std::string body);
ScriptedResponse status_response(unsigned status);

using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

struct TlsFiles {
  std::string certificate_chain_file;  // PEM, the server certificate (then the chain)
  std::string private_key_file;        // PEM
};

struct FakeServiceOptions {
  // A service that has given up on its idle kept-alive connections: a request that arrives on
  // a connection which already carried one is read and recorded, then the connection is closed
  // without a word (no handler runs, no answer is written).
  // Declared first, so that designated initialisers naming only the later fields stay complete.
  bool drop_reused_connections = false;
  std::string bind_address = "127.0.0.1";  // any loopback address
  std::optional<TlsFiles> tls;             // HTTPS when set
};

class FakeService {
 public:
  // Starts listening at once; fails with the reason when the socket or TLS setup fails.
  static std::expected<std::unique_ptr<FakeService>, std::string> create(
      FakeServiceOptions options = {});
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT" (or https, or the bind address / host given).
  std::string origin() const;
  std::string origin_with_host(std::string_view host) const;

  // Routes are matched on method and path (query ignored). A later route for the same pair
  // replaces the earlier one. Unrouted requests get 404.
  void route(std::string method, std::string path, Handler handler);
  void respond(std::string method, std::string path, ScriptedResponse response);
  // Answers in turn; the last one repeats once the list is used up.
  void respond_sequence(std::string method, std::string path,
                        std::vector<ScriptedResponse> responses);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(std::string_view method, std::string_view path) const;
  std::size_t count(std::string_view method, std::string_view path) const;
  // Blocks until at least n requests have arrived at method+path (or the time has passed).
  bool wait_for_count(std::string_view method, std::string_view path, std::size_t n,
                      std::chrono::milliseconds timeout) const;
  // Connections accepted so far and those still open.
  std::size_t connections_accepted() const;
  std::size_t connections_open() const;
  bool wait_for_open_connections(std::size_t n, std::chrono::milliseconds timeout) const;

  struct Impl;

 private:
  explicit FakeService(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The service's API under "/api/v1", scripted with the answers the module expects.
inline constexpr std::string_view kApiPrefix = "/api/v1";

struct FakeApi {
  FakeService& service;

  std::string base_url() const;  // origin + "/api/v1"
  std::string path(std::string_view p) const;

  void device_code(ScriptedResponse r);
  void device_code_ok(std::string_view code, std::string_view polling_code,
                      std::string_view expires_at);
  void device_poll(std::vector<ScriptedResponse> answers);
  void refresh(ScriptedResponse r);
  void refresh_sequence(std::vector<ScriptedResponse> answers);
  // 200 with set-cookie access_token / refresh_token (with attributes) and the body given.
  void refresh_ok(std::string_view access_token, std::string_view refresh_cookie,
                  std::string body = "{}");
  void logout(ScriptedResponse r);
  void quota(ScriptedResponse r);
  void quota_sequence(std::vector<ScriptedResponse> answers);
  void quota_ok(std::string_view email, std::string_view tier, double remaining, double purchased);

  std::size_t count(std::string_view method, std::string_view p) const;
};

ScriptedResponse refresh_answer(std::string_view access_token, std::string_view refresh_cookie,
                                std::string body = "{}");
ScriptedResponse poll_pending();
ScriptedResponse poll_authorized(std::string_view refresh_token, std::optional<std::string> email);

// The site's update feed "{site}/downloads/obs/latest-{platform}.json".
std::string update_feed_path(std::string_view platform);
void script_update_feed(FakeService& service, std::string_view platform, ScriptedResponse r);

}  // namespace hushmark::testing
