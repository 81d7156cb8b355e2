// The API client against the real loopback fake service: requests as sent, the outcome
// mapping, cookies, answer records, time limits and cancellation.

#include "client/api/api.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <functional>

#include <gtest/gtest.h>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "client/core/cancellation.hpp"
#include "client/core/runtime.hpp"
#include "tests/support/async_run.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/runtime_test.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
using testing::FakeApi;
using testing::FakeService;
using testing::json_response;
using testing::ScriptedResponse;
using testing::status_response;

// Sent as the access token where a test also searches the error text for it: no message built from
// a failed request may contain it.
constexpr const char* kSecretToken = "secret-access-token-value";
constexpr const char* kAgent = "Hushmark-OBS/0.0-test (linux x86_64; OBS 30.0.0)";

// Gives each test its own loopback service and a client pointed at it. The service has to exist
// first, because the client's base URL is taken from it.
class ApiTest : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the set-up would go on with a run time that failed.
    if (HasFatalFailure()) return;
    auto service = FakeService::create();
    ASSERT_TRUE(service) << service.error();
    service_ = std::move(*service);
    auto api = make_api();
    ASSERT_TRUE(api) << to_string(api.error());
    api_ = *api;
  }
  void TearDown() override {
    // The fixture's reference to the client goes before the base class tears down. service_ stays
    // until the fixture is destroyed, so it outlasts this reference.
    api_.reset();
    RuntimeTest::TearDown();
  }

  // Needs service_ to be set. A test that wants other limits makes a second client with this and
  // leaves api_ as it is.
  std::expected<std::shared_ptr<Api>, ApiError> make_api(ApiLimits limits = {}) {
    return Api::create(fake().base_url(), kAgent, limits);
  }
  // Built anew on each call around a reference to *service_. The scripted answers stay with the
  // service, so a script set through one temporary holds for the requests that follow.
  FakeApi fake() { return FakeApi{*service_}; }

  std::unique_ptr<FakeService> service_;
  std::shared_ptr<Api> api_;
};

// Runs five operations in a fixed order and then reads the service's record by index, so the calls
// and the indices below have to stay in step.
TEST_F(ApiTest, RequestsCarryTheirMethodPathHeadersAndBody) {
  fake().device_code_ok("ABCD", "dev-1", "2100-01-01T00:00:00Z");
  fake().device_poll({testing::poll_pending()});
  fake().refresh_ok("acc", "ref");
  fake().logout(status_response(204));
  fake().quota_ok("a@b.c", "pro", 10, 0);

  ASSERT_TRUE(run(api_->device_code()));
  ASSERT_TRUE(run(api_->device_poll("a b&c/é")));
  ASSERT_TRUE(run(api_->refresh("r\"1")));
  ASSERT_TRUE(run(api_->logout("tok-L")));
  ASSERT_TRUE(run(api_->quota("tok-Q")));

  auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 5u);
  for (const auto& r : requests) EXPECT_EQ(r.header("user-agent"), kAgent) << r.target;

  const auto& code = requests[0];
  EXPECT_EQ(code.method, "POST");
  EXPECT_EQ(code.target, "/api/v1/auth/device-code");
  // Among these five requests the header goes with device-code, refresh and logout, and is absent
  // from the two GETs.
  EXPECT_EQ(code.header("x-requested-with"), "XMLHttpRequest");
  EXPECT_EQ(code.body, "");
  // With no body there is no content type to declare; refresh, which sends JSON, does declare one.
  EXPECT_FALSE(code.header("content-type"));

  const auto& poll = requests[1];
  EXPECT_EQ(poll.method, "GET");
  // The code "a b&c/é" is form-encoded: the space becomes '+', '&' becomes %26, '/' becomes %2F,
  // and é becomes its two UTF-8 bytes, %C3%A9. A bare '&' would end the parameter early.
  EXPECT_EQ(poll.target, "/api/v1/auth/device-poll?device_code=a+b%26c%2F%C3%A9");
  EXPECT_FALSE(poll.header("x-requested-with"));
  EXPECT_FALSE(poll.header("authorization"));

  const auto& refresh = requests[2];
  EXPECT_EQ(refresh.method, "POST");
  EXPECT_EQ(refresh.target, "/api/v1/auth/refresh");
  EXPECT_EQ(refresh.header("content-type"), "application/json");
  EXPECT_EQ(refresh.header("x-requested-with"), "XMLHttpRequest");
  // The token r"1 holds a quote, which has to be escaped for the body to stay valid JSON.
  EXPECT_EQ(refresh.body, R"({"refreshToken":"r\"1"})");

  const auto& logout = requests[3];
  EXPECT_EQ(logout.target, "/api/v1/auth/logout");
  EXPECT_EQ(logout.header("authorization"), "Bearer tok-L");
  EXPECT_EQ(logout.header("x-requested-with"), "XMLHttpRequest");
  EXPECT_EQ(logout.body, "");

  const auto& quota = requests[4];
  EXPECT_EQ(quota.method, "GET");
  EXPECT_EQ(quota.target, "/api/v1/live/quota");
  EXPECT_EQ(quota.header("authorization"), "Bearer tok-Q");
  EXPECT_FALSE(quota.header("x-requested-with"));
}

// The base gets an extra '/' and the path brings its own, so the target holds "//". The answer is
// scripted for exactly that target, and a client that trimmed or merged slashes would miss it.
TEST_F(ApiTest, UrlsAreTheBaseFollowedByThePathUnchanged) {
  service_->respond("POST", "/api/v1//auth/logout", status_response(200));
  auto api = Api::create(fake().base_url() + "/", kAgent);
  ASSERT_TRUE(api);
  EXPECT_TRUE(run((*api)->logout("t")));
  EXPECT_EQ(service_->requests().back().target, "/api/v1//auth/logout");
}

// One answer and the error it must turn into. The name also becomes part of the test's name, so it
// must be unique in the table and hold only letters, digits or underscores.
struct StatusCase {
  const char* name;
  ScriptedResponse answer;
  ApiError expected;
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name instead of
// the bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

// Replaces whatever headers the plain status answer has, so a case carries just the ones listed
// with it.
ScriptedResponse with_headers(unsigned status, testing::HeaderList headers) {
  ScriptedResponse r = status_response(status);
  r.headers = std::move(headers);
  return r;
}

class ApiStatusTest : public ApiTest, public ::testing::WithParamInterface<StatusCase> {
 protected:
  // Shared by both tests below, so that a status gives the same error whether or not its body ever
  // ends. It also checks that the token sent with the request does not turn up in the error text.
  void expect_mapped(ScriptedResponse answer) {
    fake().quota(std::move(answer));
    // Well below the request limit of 20 s: the answer's head is all there is to wait for.
    auto result = testing::run_async(strand(), api_->quota(kSecretToken), 15s);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), GetParam().expected) << to_string(result.error());
    EXPECT_EQ(to_string(result.error()).find(kSecretToken), std::string::npos);
  }
};

TEST_P(ApiStatusTest, MapsTheStatus) {
  expect_mapped(GetParam().answer);
}

// A client that read the body to its end before judging the status could not finish in the 15 s
// that expect_mapped allows.
TEST_P(ApiStatusTest, MapsTheStatusWithoutReadingABodyThatNeverEnds) {
  // Copied because GetParam() gives a const reference to a case that the other test uses as well.
  ScriptedResponse answer = GetParam().answer;
  answer.endless_body = true;
  expect_mapped(std::move(answer));
}

// For a 429 the largest readable wait counts: 12 and 3 give 12 s. Blanks around a number and a
// leading '+' are accepted; "soon", "-5" and a date are passed over, and 30 s stands in when
// nothing readable is left. A written 0 is a real wait and does not fall back to 30 s. The 5xx
// cases become service_unavailable, while 304, 404 and 418 become unexpected_response, each with
// the status line as its text.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ApiStatusTest,
    ::testing::Values(
        StatusCase{"Unauthorized", status_response(401), ApiError::session_invalid()},
        StatusCase{"Forbidden", status_response(403), ApiError::blocked()},
        StatusCase{"TooManyRequestsWithoutAWait", status_response(429),
                   ApiError::too_many_requests(30s)},
        StatusCase{"TooManyRequestsLargestWait",
                   with_headers(429, {{"retry-after", "12"}, {"retry-after-short", "3"}}),
                   ApiError::too_many_requests(12s)},
        StatusCase{"TooManyRequestsWordForAWait", with_headers(429, {{"retry-after", "soon"}}),
                   ApiError::too_many_requests(30s)},
        StatusCase{"TooManyRequestsPlusSign", with_headers(429, {{"retry-after-medium", "+7"}}),
                   ApiError::too_many_requests(7s)},
        StatusCase{"TooManyRequestsBlanksAround", with_headers(429, {{"retry-after", "  9 "}}),
                   ApiError::too_many_requests(9s)},
        StatusCase{"TooManyRequestsMinusSign", with_headers(429, {{"retry-after", "-5"}}),
                   ApiError::too_many_requests(30s)},
        StatusCase{"TooManyRequestsZeroWait", with_headers(429, {{"retry-after", "0"}}),
                   ApiError::too_many_requests(0s)},
        StatusCase{"TooManyRequestsDateIgnored",
                   with_headers(429, {{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"},
                                      {"retry-after-short", "4"}}),
                   ApiError::too_many_requests(4s)},
        StatusCase{"Teapot", status_response(418),
                   ApiError::unexpected_response("418 I'm a teapot")},
        StatusCase{"NotFound", status_response(404),
                   ApiError::unexpected_response("404 Not Found")},
        StatusCase{"InternalServerError", status_response(500),
                   ApiError::service_unavailable("500 Internal Server Error")},
        StatusCase{"ServiceUnavailable", status_response(503),
                   ApiError::service_unavailable("503 Service Unavailable")},
        StatusCase{"UnknownServerError", status_response(599),
                   ApiError::service_unavailable("599 <unknown status code>")},
        StatusCase{"NotModified", status_response(304),
                   ApiError::unexpected_response("304 Not Modified")}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(ApiTest, ErrorTexts) {
  EXPECT_EQ(to_string(ApiError::session_invalid()), "the session is no longer valid");
  EXPECT_EQ(to_string(ApiError::blocked()), "the account or address is blocked");
  EXPECT_EQ(to_string(ApiError::too_many_requests(30s)), "too many requests, retry in 30s");
  // A zero wait is printed in nanoseconds, unlike the 30 s above.
  EXPECT_EQ(to_string(ApiError::too_many_requests(0s)), "too many requests, retry in 0ns");
  EXPECT_EQ(to_string(ApiError::service_unavailable("503 Service Unavailable")),
            "service unavailable: 503 Service Unavailable");
  EXPECT_EQ(to_string(ApiError::unexpected_response("x")), "unexpected response: x");
  // Formatting the error through fmt has to give the same text as to_string, since log lines may
  // use either.
  EXPECT_EQ(fmt::format("{}", ApiError::blocked()), "the account or address is blocked");
}

TEST_F(ApiTest, RedirectsAreFollowed) {
  ScriptedResponse moved = status_response(302);
  // The location is a path without scheme or host, so the client has to resolve it against the URL
  // it asked first.
  moved.headers.emplace_back("location", fake().path("/live/quota2"));
  fake().quota(moved);
  service_->respond("GET", fake().path("/live/quota2"), json_response(200, R"({"tier":"free"})"));
  auto result = run(api_->quota(kSecretToken));
  ASSERT_TRUE(result) << to_string(result.error());
  // Only the second path's answer holds this tier, which proves that the redirect was followed to
  // its end.
  EXPECT_EQ(result->tier, "free");
}

TEST_F(ApiTest, ARedirectThatLeadsNowhereIsServiceUnavailable) {
  // The redirect's own status is no answer: the request that was followed never got one.
  std::string closed;
  {
    // This service exists only to supply an origin. It is destroyed at the end of the block, so
    // nobody is listening there when the redirect is followed.
    auto gone = FakeService::create();
    ASSERT_TRUE(gone) << gone.error();
    closed = (*gone)->origin();
  }
  ScriptedResponse moved = status_response(302);
  moved.headers.emplace_back("location", closed + "/api/v1/live/quota");
  fake().quota(moved);
  auto result = run(api_->quota(kSecretToken));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ApiError::Kind::ServiceUnavailable) << to_string(result.error());
}

// Shows where each half of the pair comes from: the access token from its cookie, the refresh
// token from the body first and from its cookie second. Each step scripts a new answer right
// before its call, so script and call have to be moved together.
TEST_F(ApiTest, RefreshCookiesAndBody) {
  // Cookie values with attributes, empty body object.
  fake().refresh_ok("acc-1", "ref-1", "{}");
  auto pair = run(api_->refresh("old"));
  ASSERT_TRUE(pair) << to_string(pair.error());
  EXPECT_EQ(pair->access_token, "acc-1");
  EXPECT_EQ(pair->refresh_token, "ref-1");

  // The body's refreshToken wins over the cookie.
  fake().refresh_ok("acc-2", "ref-cookie", R"({"refreshToken":"ref-body"})");
  pair = run(api_->refresh("old"));
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->refresh_token, "ref-body");

  // A null refreshToken falls back to the cookie.
  fake().refresh_ok("acc-3", "ref-3", R"({"refreshToken":null})");
  pair = run(api_->refresh("old"));
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->refresh_token, "ref-3");

  // The body does supply a refresh token, yet that cannot make up for the missing access token:
  // the pair is returned whole or not at all.
  fake().refresh_ok("", "ref", R"({"refreshToken":"x"})");
  pair = run(api_->refresh("old"));
  ASSERT_FALSE(pair);
  EXPECT_EQ(pair.error(), ApiError::unexpected_response("no access_token cookie"));

  // Here neither of the two sources has a refresh token, so the access token alone is not handed
  // out.
  fake().refresh_ok("acc", "", "{}");
  pair = run(api_->refresh("old"));
  ASSERT_FALSE(pair);
  EXPECT_EQ(pair.error(), ApiError::unexpected_response("no refresh token"));

  // Both cookies are good, but an empty body is not the same as "{}": the body must still parse as
  // JSON.
  fake().refresh_ok("acc", "ref", "");
  pair = run(api_->refresh("old"));
  ASSERT_FALSE(pair);
  EXPECT_EQ(pair.error().kind, ApiError::Kind::UnexpectedResponse);

  // A 204 is a success status, yet for a refresh it means that the session has ended. Logout, in
  // contrast, takes a 204 as success.
  fake().refresh(status_response(204));
  pair = run(api_->refresh("old"));
  ASSERT_FALSE(pair);
  EXPECT_EQ(pair.error(), ApiError::session_invalid());

  // An empty access_token cookie counts as none, even with a later non-empty one.
  ScriptedResponse empty_first = json_response(200, "{}");
  empty_first.headers.emplace_back("set-cookie", "access_token=; Path=/");
  empty_first.headers.emplace_back("set-cookie", "access_token=late; Path=/");
  empty_first.headers.emplace_back("set-cookie", "refresh_token=r; Path=/");
  fake().refresh(empty_first);
  pair = run(api_->refresh("old"));
  ASSERT_FALSE(pair);
  EXPECT_EQ(pair.error(), ApiError::unexpected_response("no access_token cookie"));
}

// Missing fields are harmless in a quota answer, while malformed ones fail the whole record.
TEST_F(ApiTest, QuotaRecords) {
  fake().quota(json_response(200, "{}"));
  auto q = run(api_->quota(kSecretToken));
  ASSERT_TRUE(q);
  EXPECT_EQ(*q, (QuotaInfo{"", "", 0ns, 0ns}));

  // Seconds may have a fraction: 90.5 becomes 90,500 ms. A negative amount is raised to zero
  // instead of failing, and the unknown field "x" is ignored.
  fake().quota(json_response(
      200,
      R"({"email":"e@x","tier":"pro","remaining_seconds":90.5,"purchased_seconds":-3,"x":[1]})"));
  q = run(api_->quota(kSecretToken));
  ASSERT_TRUE(q);
  EXPECT_EQ(q->remaining, 90500ms);
  EXPECT_EQ(q->purchased, 0ns);
  EXPECT_EQ(q->tier, "pro");

  // In turn: null where a text belongs, a field given twice, a number written as a text,
  // characters after the object, an empty body, and an array in place of the object.
  for (const char* bad : {R"({"tier":null})", R"({"tier":"a","tier":"b"})",
                          R"({"remaining_seconds":"5"})", R"({} x)", "", "[]"}) {
    fake().quota(json_response(200, bad));
    q = run(api_->quota(kSecretToken));
    ASSERT_FALSE(q) << bad;
    EXPECT_EQ(q.error().kind, ApiError::Kind::UnexpectedResponse) << bad;
  }
  // The duplicate field once more, now for its message, which must say where parsing stopped. The
  // column number itself is left open.
  fake().quota(json_response(200, R"({"tier":"a","tier":"b"})"));
  q = run(api_->quota(kSecretToken));
  EXPECT_NE(q.error().text.find(" at line 1 column"), std::string::npos) << q.error().text;
}

TEST_F(ApiTest, DeviceCodeRecords) {
  // No expires_at here: unlike the fields of a quota answer, this one is required.
  fake().device_code(json_response(200, R"({"code":"C","device_code":"D"})"));
  auto code = run(api_->device_code());
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().kind, ApiError::Kind::UnexpectedResponse);

  // A numeric zone offset is refused, although other tests here succeed with 'Z'. The error text
  // starts with the field's name, so a reader can tell which value was bad.
  fake().device_code_ok("C", "D", "2100-01-01T00:00:00+02:00");
  code = run(api_->device_code());
  ASSERT_FALSE(code);
  EXPECT_TRUE(code.error().text.starts_with("expires_at: ")) << code.error().text;

  // Far in the future: the fallback window of 600 s.
  const auto before = std::chrono::steady_clock::now();
  // A space instead of 'T', a fraction and no zone at all are accepted.
  fake().device_code_ok("C", "D", "2100-01-01 00:00:00.5");
  code = run(api_->device_code());
  ASSERT_TRUE(code) << to_string(code.error());
  EXPECT_EQ(code->code, "C");
  EXPECT_EQ(code->device_code, "D");
  // The client fixes the deadline somewhere between the two clock readings, so adding 600 s to
  // each of them brackets it without any tolerance.
  EXPECT_GE(code->deadline, before + 600s);
  EXPECT_LE(code->deadline, std::chrono::steady_clock::now() + 600s);
}

TEST_F(ApiTest, DevicePollRecords) {
  fake().device_poll({json_response(200, R"({"status":"pending"})")});
  auto poll = run(api_->device_poll("d"));
  ASSERT_TRUE(poll);
  EXPECT_EQ(*poll, DevicePoll{DevicePoll::Pending{}});

  // The user is optional: without one the e-mail stays empty and the authorization still counts.
  fake().device_poll({json_response(200, R"({"status":"authorized","refresh_token":"R"})")});
  poll = run(api_->device_poll("d"));
  ASSERT_TRUE(poll);
  EXPECT_EQ(*poll, (DevicePoll{DevicePoll::Authorized{"R", ""}}));

  fake().device_poll({testing::poll_authorized("R2", "u@x")});
  poll = run(api_->device_poll("d"));
  ASSERT_TRUE(poll);
  EXPECT_EQ(*poll, (DevicePoll{DevicePoll::Authorized{"R2", "u@x"}}));

  // A user object without an e-mail gives the same result as no user.
  fake().device_poll(
      {json_response(200, R"({"status":"authorized","user":{},"refresh_token":"R"})")});
  poll = run(api_->device_poll("d"));
  ASSERT_TRUE(poll);
  EXPECT_EQ(*poll, (DevicePoll{DevicePoll::Authorized{"R", ""}}));

  // "authorized" is worthless without a refresh token, so null is an error that names the status,
  // not an Authorized with an empty token.
  fake().device_poll(
      {json_response(200, R"({"status":"authorized","user":null,"refresh_token":null})")});
  poll = run(api_->device_poll("d"));
  ASSERT_FALSE(poll);
  EXPECT_EQ(poll.error(), ApiError::unexpected_response("device-poll status authorized"));

  // The status is matched with its case: "Pending" is not "pending", and the error repeats the
  // text as it was received.
  fake().device_poll({json_response(200, R"({"status":"Pending"})")});
  poll = run(api_->device_poll("d"));
  ASSERT_FALSE(poll);
  EXPECT_EQ(poll.error(), ApiError::unexpected_response("device-poll status Pending"));

  // First a missing status, then an e-mail given twice, then a user that is no object. The last
  // two show that the user is checked even though a pending poll has no use for it.
  for (const char* bad :
       {R"({"user":null})", R"({"status":"pending","user":{"email":"a","email":"b"}})",
        R"({"status":"pending","user":"x"})"}) {
    fake().device_poll({json_response(200, bad)});
    poll = run(api_->device_poll("d"));
    ASSERT_FALSE(poll) << bad;
    EXPECT_EQ(poll.error().kind, ApiError::Kind::UnexpectedResponse) << bad;
  }
}

TEST_F(ApiTest, UpdateFeed) {
  // The feed's address is passed in whole, from the service's origin and not the API base. The
  // extra "date" field is ignored.
  testing::script_update_feed(
      *service_, "linux",
      json_response(200, R"({"version":"1.2.0","url":"https://x/y","date":"z"})"));
  auto release = run(api_->latest_release(service_->origin() + testing::update_feed_path("linux")));
  ASSERT_TRUE(release) << to_string(release.error());
  EXPECT_EQ(*release, (Release{"1.2.0", "https://x/y"}));
  EXPECT_EQ(service_->requests().back().header("user-agent"), kAgent);

  // A version without a url is refused, so a Release that comes back has had both fields in the
  // answer.
  testing::script_update_feed(*service_, "linux", json_response(200, R"({"version":"1.2.0"})"));
  release = run(api_->latest_release(service_->origin() + testing::update_feed_path("linux")));
  ASSERT_FALSE(release);
  EXPECT_EQ(release.error().kind, ApiError::Kind::UnexpectedResponse);

  // No answer is scripted for this path, so the service's own 404 comes back and is mapped like
  // any other.
  release = run(api_->latest_release(service_->origin() + "/downloads/obs/latest-none.json"));
  ASSERT_FALSE(release);
  EXPECT_EQ(release.error(), ApiError::unexpected_response("404 Not Found"));

  // No request can be made from this text, so there is no response to call unexpected; it is
  // reported as the service being out of reach.
  release = run(api_->latest_release("not a url"));
  ASSERT_FALSE(release);
  EXPECT_EQ(release.error().kind, ApiError::Kind::ServiceUnavailable);
}

TEST_F(ApiTest, TransportFailuresAreServiceUnavailable) {
  ScriptedResponse dropped;
  // The service takes the request and closes the connection without a byte of answer, so there is
  // no status to map.
  dropped.close_without_answer = true;
  fake().quota(dropped);
  auto q = run(api_->quota(kSecretToken));
  ASSERT_FALSE(q);
  EXPECT_EQ(q.error().kind, ApiError::Kind::ServiceUnavailable);
  EXPECT_FALSE(q.error().text.empty());
  EXPECT_EQ(to_string(q.error()).find(kSecretToken), std::string::npos);

  std::string closed_url;
  {
    // As with the dead redirect above, the service is gone by the end of the block and its address
    // has no listener.
    auto gone = FakeService::create();
    ASSERT_TRUE(gone) << gone.error();
    closed_url = (*gone)->origin() + "/api/v1";
  }
  // Creating a client does not contact the service: this succeeds although nobody listens, and
  // only the request fails.
  auto api = Api::create(closed_url, kAgent);
  ASSERT_TRUE(api);
  q = run((*api)->quota(kSecretToken));
  ASSERT_FALSE(q);
  EXPECT_EQ(q.error().kind, ApiError::Kind::ServiceUnavailable);
}

// The 200 has already arrived when the body stops after 10 bytes. The service did answer, so this
// is a bad response and not an outage.
TEST_F(ApiTest, ABodyCutShortAfterA2xxIsUnexpected) {
  ScriptedResponse cut = json_response(200, R"({"email":"someone@example.com","tier":"pro"})");
  cut.truncate_body_at = 10;
  fake().quota(cut);
  auto q = run(api_->quota(kSecretToken));
  ASSERT_FALSE(q);
  EXPECT_EQ(q.error().kind, ApiError::Kind::UnexpectedResponse);
}

TEST_F(ApiTest, RequestTimeLimitEndsASlowAnswer) {
  auto made = make_api({.request_timeout = 300ms, .connect_timeout = 300ms});
  ASSERT_TRUE(made) << to_string(made.error());
  auto api = *made;
  ScriptedResponse slow = json_response(200, "{}");
  // Ten times the request limit, so the 2 s bound below can tell an end by the limit from an end
  // by the answer.
  slow.delay = 3s;
  fake().quota(slow);
  const auto start = std::chrono::steady_clock::now();
  auto q = run(api->quota(kSecretToken));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(q);
  EXPECT_EQ(q.error().kind, ApiError::Kind::ServiceUnavailable);
  EXPECT_LT(took, 2s);
  // Checked without waiting: a timed-out request must be off the count by the time its caller has
  // the result.
  EXPECT_EQ(api->pending_requests(), 0u);
  EXPECT_EQ(to_string(q.error()).find(kSecretToken), std::string::npos);
}

// A listener that never accepts, with its one-slot backlog taken: later connection attempts
// get no answer at all, so only the connect limit ends them.
class UnansweredListener {
 public:
  // Port 0 lets the system pick a free port, and getsockname writes the chosen one back into addr,
  // which the fillers then connect to. On a failure the half-built listener is destroyed on
  // return, and its destructor closes what was opened so far.
  static std::expected<UnansweredListener, std::string> create() {
    UnansweredListener listener;
    listener.fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The order matters: each call needs the one before it, and the first failure stops the chain
    // with errno still describing it.
    if (listener.fd_ < 0 ||
        ::bind(listener.fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener.fd_, 0) != 0 ||
        ::getsockname(listener.fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return std::unexpected(std::string("listening socket: ") + std::strerror(errno));
    listener.port_ = ntohs(addr.sin_port);
    // The fillers are non-blocking because a blocking connect would itself hang once the backlog
    // is full. Each is stored before it connects, so the destructor closes it whatever connect
    // returns.
    for (int i = 0; i < 4; ++i) {
      int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (c < 0) return std::unexpected(std::string("filler socket: ") + std::strerror(errno));
      listener.fillers_.push_back(c);
      ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);  // in progress, never done
    }
    return listener;
  }
  // create() moves the listener into its std::expected. The source is left with -1 and an empty
  // list, so each descriptor is closed once, by its last holder.
  UnansweredListener(UnansweredListener&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)),
        port_(other.port_),
        fillers_(std::exchange(other.fillers_, {})) {}
  UnansweredListener& operator=(UnansweredListener&&) = delete;
  // The fillers have to stay open for as long as the listener is used, since they are what keeps
  // its backlog full.
  ~UnansweredListener() {
    for (int c : fillers_) ::close(c);
    if (fd_ >= 0) ::close(fd_);
  }
  unsigned short port() const { return port_; }

 private:
  UnansweredListener() = default;
  int fd_ = -1;
  unsigned short port_ = 0;
  std::vector<int> fillers_;
};

TEST_F(ApiTest, ConnectLimitEndsAnUnansweredConnection) {
  auto listener = UnansweredListener::create();
  ASSERT_TRUE(listener) << listener.error();
  // The two limits are set far apart on purpose: an end before 5 s cannot come from the 10 s
  // request limit.
  auto api = Api::create("http://127.0.0.1:" + std::to_string(listener->port()) + "/api/v1", kAgent,
                         {.request_timeout = 10s, .connect_timeout = 300ms});
  ASSERT_TRUE(api);
  const auto start = std::chrono::steady_clock::now();
  auto q = run((*api)->quota(kSecretToken));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(q);
  EXPECT_EQ(q.error().kind, ApiError::Kind::ServiceUnavailable);
  // The lower bound rules out a connection that was refused at once, which would give the same
  // error kind. It sits 50 ms under the limit to leave room for timer rounding.
  EXPECT_GE(took, 250ms) << q.error().text;
  EXPECT_LT(took, 5s) << q.error().text;
}

TEST_F(ApiTest, ADelayedAnswerDoesNotHoldUpOthers) {
  ScriptedResponse slow = json_response(200, R"({"tier":"slow"})");
  slow.delay = 3s;
  fake().quota(slow);
  fake().logout(status_response(200));
  // Spawned with a future instead of run(), which would hold the test thread until the slow answer
  // came.
  auto slow_future = asio::co_spawn(strand(), api_->quota(kSecretToken), asio::use_future);
  // The quota request must have reached the service before the logout is sent; otherwise the
  // logout could simply have gone first and would prove nothing.
  ASSERT_TRUE(service_->wait_for_count("GET", fake().path("/live/quota"), 1, 5s));
  EXPECT_TRUE(run(api_->logout("t")));
  // Done while the slow answer is still to come, by order rather than by a clock.
  EXPECT_EQ(slow_future.wait_for(0s), std::future_status::timeout);
  auto q = slow_future.get();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->tier, "slow");
}

// A quota request raced against the token; true when the token won.
asio::awaitable<bool> quota_loses_to(std::shared_ptr<Api> api, CancellationToken token) {
  // The index names the winner, 0 for the request and 1 for the token, and the operator cancels
  // the loser. The client is taken by value, so it lives as long as this coroutine.
  auto outcome = co_await (api->quota(kSecretToken) || token.wait());
  co_return outcome.index() == 1;
}

TEST_F(ApiTest, ACancelledWaitTakesTheRequestOffTheMultiHandle) {
  ScriptedResponse slow = json_response(200, "{}");
  slow.delay = 10s;
  fake().quota(slow);
  CancellationToken token;
  // Raced waits run on a strand: a cancellation must not meet the operation's set-up on
  // another thread.
  auto future = asio::co_spawn(strand(), quota_loses_to(api_, token), asio::use_future);
  // Cancelling only after the request has arrived makes sure that a transfer in progress is what
  // gets cancelled.
  ASSERT_TRUE(service_->wait_for_count("GET", fake().path("/live/quota"), 1, 5s));
  EXPECT_EQ(api_->pending_requests(), 1u);
  token.cancel();
  // Well before the answer's 10 s, however loaded the machine.
  ASSERT_EQ(future.wait_for(7s), std::future_status::ready);
  EXPECT_TRUE(future.get());
  // The transfer is taken off the multi handle long before the answer was due.
  EXPECT_TRUE(api_->wait_for_pending_requests(0, 5s)) << api_->pending_requests();
}

TEST_F(ApiTest, ARequestRacingAnAlreadyCancelledTokenIsNotLeftRunning) {
  ScriptedResponse slow = json_response(200, "{}");
  slow.delay = 10s;
  fake().quota(slow);
  // Repeated because a clash between starting a request and cancelling it may show in some rounds
  // only.
  for (int i = 0; i < 50; ++i) {
    CancellationToken token;
    // Cancelled before the race starts, so the token's wait can end while the request is still
    // being set up.
    token.cancel();
    EXPECT_TRUE(run(quota_loses_to(api_, token)));
  }
  // One check covers all the rounds. A request left running in any of them would wait for an
  // answer due after 10 s and so keep the count above zero past these 5 s.
  EXPECT_TRUE(api_->wait_for_pending_requests(0, 5s)) << api_->pending_requests();
}

// Takes its own reference to the client, because it is spawned detached and nobody waits for it.
// The result is dropped.
asio::awaitable<void> ask_quota(std::shared_ptr<Api> api) {
  (void)co_await api->quota(kSecretToken);
}

TEST_F(ApiTest, AnAnswerAfterTheRunTimeWentAwayIsDropped) {
  ScriptedResponse slow = json_response(200, "{}");
  slow.delay = 300ms;
  fake().quota(slow);
  // A second run time, so that it can be taken down under a waiting request while the fixture's
  // own run time keeps going.
  auto other = Runtime::create();
  ASSERT_TRUE(other);
  asio::co_spawn((*other)->executor(), ask_quota(api_), asio::detached);
  // The shutdown has to find the request already sent, or no answer would be left to arrive late.
  ASSERT_TRUE(service_->wait_for_count("GET", fake().path("/live/quota"), 1, 5s));
  (*other)->shutdown(2s);
  other->reset();  // the waiting task goes with its run time
  // The answer still arrives; it must find nothing to resume.
  EXPECT_TRUE(api_->wait_for_pending_requests(0, 5s)) << api_->pending_requests();
  // The same client must still serve a caller on the fixture's run time after the late answer was
  // dropped.
  fake().logout(status_response(200));
  EXPECT_TRUE(run(api_->logout(kSecretToken)));
}

TEST_F(ApiTest, ConnectionsAreReusedByRequestsThatOnlyRead) {
  fake().quota(json_response(200, "{}"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(run(api_->quota("t")));
  // Three requests over one connection: it is kept after each fully read answer and taken up again
  // by the next.
  EXPECT_EQ(service_->connections_accepted(), 1u);
}

TEST_F(ApiTest, RequestsThatChangeStateTakeAFreshConnection) {
  fake().quota(json_response(200, "{}"));
  fake().logout(status_response(200));
  ASSERT_TRUE(run(api_->quota("t")));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(run(api_->logout("t")));
  // One connection for the quota and one for each of the three logouts, 1 + 3 = 4. The first
  // logout does not take the idle quota connection, and the later ones do not share.
  EXPECT_EQ(service_->connections_accepted(), 4u);
}

// One API operation, run against a service that drops every reused connection.
struct OnceCase {
  const char* name;
  const char* method;
  const char* path;
  // Sets the answers for both calls; it runs once, before the client is made.
  std::function<void(FakeApi)> script;
  // A function rather than a ready awaitable, because an awaitable can be awaited only once and
  // each case makes two calls.
  std::function<asio::awaitable<std::expected<void, ApiError>>(std::shared_ptr<Api>)> call;
  bool first_ok;
  bool second_ok;  // false: the second call landed on the dropped connection
};

void PrintTo(const OnceCase& c, std::ostream* os) {
  *os << c.name;
}

// Drops the value, so that operations with different result types fit the one signature of
// OnceCase::call. Logout has no value to drop and returns its result as it is.
template <class T>
std::expected<void, ApiError> outcome_of(std::expected<T, ApiError> result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

// Which flags a case has follows from its connection: the three POSTs take a fresh one each time,
// so both calls succeed. The lambdas capture nothing and take the client by value, which keeps it
// alive in the coroutine while it is suspended.
const OnceCase kOnceCases[] = {
    {"DeviceCode", "POST", "/auth/device-code",
     [](FakeApi f) { f.device_code_ok("C", "D", "2100-01-01T00:00:00Z"); },
     [](std::shared_ptr<Api> api) -> asio::awaitable<std::expected<void, ApiError>> {
       co_return outcome_of(co_await api->device_code());
     },
     true, true},
    {"Refresh", "POST", "/auth/refresh", [](FakeApi f) { f.refresh_ok("acc", "ref"); },
     [](std::shared_ptr<Api> api) -> asio::awaitable<std::expected<void, ApiError>> {
       co_return outcome_of(co_await api->refresh("old"));
     },
     true, true},
    {"Logout", "POST", "/auth/logout", [](FakeApi f) { f.logout(status_response(204)); },
     [](std::shared_ptr<Api> api) -> asio::awaitable<std::expected<void, ApiError>> {
       co_return co_await api->logout("t");
     },
     true, true},
    // Polls only read, so the second rides on the first one's connection: it fails and is
    // reported instead of being sent again behind the caller's back.
    {"DevicePoll", "GET", "/auth/device-poll",
     [](FakeApi f) { f.device_poll({testing::poll_pending()}); },
     [](std::shared_ptr<Api> api) -> asio::awaitable<std::expected<void, ApiError>> {
       co_return outcome_of(co_await api->device_poll("d"));
     },
     true, false},
    // A failed answer is not read to its end, so its connection is not kept.
    {"DevicePollAfterAFailedPoll", "GET", "/auth/device-poll",
     [](FakeApi f) {
       f.device_poll({status_response(500), testing::poll_pending()});
     },
     [](std::shared_ptr<Api> api) -> asio::awaitable<std::expected<void, ApiError>> {
       co_return outcome_of(co_await api->device_poll("d"));
     },
     false, true},
    {"Quota", "GET", "/live/quota", [](FakeApi f) { f.quota(json_response(200, "{}")); },
     [](std::shared_ptr<Api> api) -> asio::awaitable<std::expected<void, ApiError>> {
       co_return outcome_of(co_await api->quota("t"));
     },
     true, false},
};

// Based on RuntimeTest and not on ApiTest, because the service here has to be created with its own
// options.
class ApiOnceTest : public testing::RuntimeTest, public ::testing::WithParamInterface<OnceCase> {};

TEST_P(ApiOnceTest, EachCallGoesOutOnceWhenTheServiceDropsAReusedConnection) {
  const OnceCase& c = GetParam();
  testing::FakeServiceOptions options;
  options.drop_reused_connections = true;
  auto service = FakeService::create(options);
  ASSERT_TRUE(service) << service.error();
  FakeApi fake{**service};
  c.script(fake);
  auto api = Api::create(fake.base_url(), kAgent);
  ASSERT_TRUE(api);

  // Run strictly one after the other, so a connection that the first call leaves open is idle and
  // up for reuse when the second starts.
  auto first = run(c.call(*api));
  auto second = run(c.call(*api));
  // Two calls, two arrivals, also where the second one failed: the service counts a request that
  // it drops, so a hidden repeat would make three.
  EXPECT_EQ(fake.count(c.method, c.path), 2u);
  for (const auto& [outcome, ok] : {std::pair{first, c.first_ok}, std::pair{second, c.second_ok}}) {
    EXPECT_EQ(outcome.has_value(), ok) << (outcome ? "success" : to_string(outcome.error()));
    // A failure is reported to the caller, who decides whether and when to ask again.
    if (!outcome) {
      EXPECT_EQ(outcome.error().kind, ApiError::Kind::ServiceUnavailable);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, ApiOnceTest, ::testing::ValuesIn(kOnceCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The agent is checked when the client is made, before any request exists. Nothing has to listen
// on the port, because neither call below sends anything.
TEST(ApiCreate, UserAgentWithAControlCharacterIsRefused) {
  auto api = Api::create("http://127.0.0.1:1/api/v1", "agent\x01");
  ASSERT_FALSE(api);
  EXPECT_EQ(api.error().kind, ApiError::Kind::UnexpectedResponse);
  // A tab is a control character too, but HTTP allows it inside a header value.
  EXPECT_TRUE(Api::create("http://127.0.0.1:1/api/v1", "agent\twith tab"));
}

}  // namespace
}  // namespace hushmark::client
