// The Beast-free half of the fake service: request records, canned answers and the scripts
// of the service's API routes.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

#include "tests/support/fake_service.hpp"

namespace hushmark::testing {

namespace {

// Comparing sizes first keeps std::equal from reading past the end of b. The casts are needed
// because std::tolower is undefined for negative char values.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Makes text fit between JSON quotes, which the caller adds. Bytes from 0x20 up, including UTF-8
// sequences, pass through unchanged apart from the quote and the backslash.
std::string json_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace

// Without a '?' find() gives npos and substr() returns the whole target. "/a?x=1" gives "/a", the
// form that routes are matched on.
std::string RecordedRequest::path() const {
  return target.substr(0, target.find('?'));
}

// Splits at the first '?', so a later one stays in the query. "/a" and "/a?" both give an empty
// string.
std::string RecordedRequest::query() const {
  auto q = target.find('?');
  return q == std::string::npos ? std::string() : target.substr(q + 1);
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (same_name(n, name)) return v;
  return std::nullopt;
}

// Lets a test tell a header sent twice from one sent once, which header() cannot show.
std::size_t RecordedRequest::header_count(std::string_view name) const {
  return static_cast<std::size_t>(std::count_if(
      headers.begin(), headers.end(), [&](const auto& h) { return same_name(h.first, name); }));
}

ScriptedResponse json_response(unsigned status, std::string body) {
  ScriptedResponse r;
  r.status = status;
  r.headers.emplace_back("content-type", "application/json");
  r.body = std::move(body);
  return r;
}

ScriptedResponse status_response(unsigned status) {
  ScriptedResponse r;
  r.status = status;
  return r;
}

// The handler owns a copy of the response and returns a fresh copy for each request, so the route
// never runs out.
void FakeService::respond(std::string method, std::string path, ScriptedResponse response) {
  route(std::move(method), std::move(path),
        [response](const RecordedRequest&) { return response; });
}

void FakeService::respond_sequence(std::string method, std::string path,
                                   std::vector<ScriptedResponse> responses) {
  // The position is shared through a pointer because dispatch() copies the handler for each
  // request; a counter inside the handler would start again in every copy. The mutex keeps two I/O
  // threads from taking the same turn.
  struct Turns {
    std::mutex mutex;
    std::vector<ScriptedResponse> answers;
    std::size_t next = 0;
  };
  auto turns = std::make_shared<Turns>();
  turns->answers = std::move(responses);
  // An empty list becomes a single 404, which also keeps size() - 1 below from wrapping around.
  if (turns->answers.empty()) turns->answers.push_back(status_response(404));
  route(std::move(method), std::move(path), [turns](const RecordedRequest&) {
    std::lock_guard lock(turns->mutex);
    // With two answers, next runs 0, 1, 2, 3 and i runs 0, 1, 1, 1, so the second answer repeats.
    auto i = std::min(turns->next, turns->answers.size() - 1);
    ++turns->next;
    return turns->answers[i];
  });
}

std::vector<RecordedRequest> FakeService::requests_to(std::string_view method,
                                                      std::string_view path) const {
  std::vector<RecordedRequest> out;
  // requests() returns a copy made under the lock, so moving entries out of it leaves the
  // service's own record untouched.
  for (auto& r : requests())
    if (r.method == method && r.path() == path) out.push_back(std::move(r));
  return out;
}

std::size_t FakeService::count(std::string_view method, std::string_view path) const {
  return requests_to(method, path).size();
}

std::string FakeApi::base_url() const {
  return service.origin() + std::string(kApiPrefix);
}
// Takes a path relative to the API: "/live/quota" becomes "/api/v1/live/quota".
std::string FakeApi::path(std::string_view p) const {
  return std::string(kApiPrefix) + std::string(p);
}

void FakeApi::device_code(ScriptedResponse r) {
  service.respond("POST", path("/auth/device-code"), std::move(r));
}

// The three values are escaped and sent as JSON strings; expires_at is not checked for a date
// format, so a test can send a malformed one.
void FakeApi::device_code_ok(std::string_view code, std::string_view polling_code,
                             std::string_view expires_at) {
  this->device_code(json_response(200, "{\"code\":\"" + json_escape(code) +
                                           "\",\"device_code\":\"" + json_escape(polling_code) +
                                           "\",\"expires_at\":\"" + json_escape(expires_at) +
                                           "\"}"));
}

// Routes ignore the query, so polls with different query parameters all advance the same sequence.
void FakeApi::device_poll(std::vector<ScriptedResponse> answers) {
  service.respond_sequence("GET", path("/auth/device-poll"), std::move(answers));
}

void FakeApi::refresh(ScriptedResponse r) {
  service.respond("POST", path("/auth/refresh"), std::move(r));
}

// Uses the same method and path as refresh() and refresh_ok(), so whichever is called last is in
// force and a new sequence starts at its first answer.
void FakeApi::refresh_sequence(std::vector<ScriptedResponse> answers) {
  service.respond_sequence("POST", path("/auth/refresh"), std::move(answers));
}

// Each refresh gets these same cookies; use refresh_sequence() with refresh_answer() to hand out
// new ones in turn.
void FakeApi::refresh_ok(std::string_view access_token, std::string_view refresh_cookie,
                         std::string body) {
  refresh(refresh_answer(access_token, refresh_cookie, std::move(body)));
}

void FakeApi::logout(ScriptedResponse r) {
  service.respond("POST", path("/auth/logout"), std::move(r));
}

void FakeApi::quota(ScriptedResponse r) {
  service.respond("GET", path("/live/quota"), std::move(r));
}

void FakeApi::quota_sequence(std::vector<ScriptedResponse> answers) {
  service.respond_sequence("GET", path("/live/quota"), std::move(answers));
}

// std::to_string writes six decimals, so 90.5 is sent as the unquoted JSON number 90.500000.
void FakeApi::quota_ok(std::string_view email, std::string_view tier, double remaining,
                       double purchased) {
  quota(json_response(200, "{\"email\":\"" + json_escape(email) + "\",\"tier\":\"" +
                               json_escape(tier) +
                               "\",\"remaining_seconds\":" + std::to_string(remaining) +
                               ",\"purchased_seconds\":" + std::to_string(purchased) + "}"));
}

// Adds the API prefix itself, so p is "/auth/refresh" rather than the full path.
std::size_t FakeApi::count(std::string_view method, std::string_view p) const {
  return service.count(method, path(p));
}

// An empty token leaves its cookie out, which lets a test script an answer that renews only one of
// them, or neither. The values are not escaped, so a ';' would end the cookie value early.
ScriptedResponse refresh_answer(std::string_view access_token, std::string_view refresh_cookie,
                                std::string body) {
  ScriptedResponse r = json_response(200, std::move(body));
  if (!access_token.empty())
    r.headers.emplace_back("set-cookie",
                           "access_token=" + std::string(access_token) + "; Path=/; HttpOnly");
  // The narrower Path means a client that honours it sends this cookie to the /auth routes but not
  // to /live/quota, while the access token goes to both.
  if (!refresh_cookie.empty())
    r.headers.emplace_back("set-cookie", "refresh_token=" + std::string(refresh_cookie) +
                                             "; Path=/api/v1/auth; HttpOnly");
  return r;
}

// Pending is reported with status 200 as well, so a client has to read the status field in the
// body to tell the two poll answers apart.
ScriptedResponse poll_pending() {
  return json_response(200, R"({"status":"pending","user":null,"refresh_token":null})");
}

// Without an email the user is a bare null; with "a@b" it is {"email":"a@b"}. An empty but present
// email still gives an object.
ScriptedResponse poll_authorized(std::string_view refresh_token, std::optional<std::string> email) {
  std::string user = email ? "{\"email\":\"" + json_escape(*email) + "\"}" : "null";
  return json_response(200, "{\"status\":\"authorized\",\"user\":" + user +
                                ",\"refresh_token\":\"" + json_escape(refresh_token) + "\"}");
}

// Lies outside the API prefix, which is why script_update_feed takes the service and not a
// FakeApi. "linux" gives "/downloads/obs/latest-linux.json".
std::string update_feed_path(std::string_view platform) {
  return "/downloads/obs/latest-" + std::string(platform) + ".json";
}

void script_update_feed(FakeService& service, std::string_view platform, ScriptedResponse r) {
  service.respond("GET", update_feed_path(platform), std::move(r));
}

}  // namespace hushmark::testing
