// The update check against the loopback fake service, with the real run time and API client:
// what each answer of the feed logs and keeps, the one request it makes, the first wait, and
// how it ends when it is cancelled or its run time shuts down.

#include "src/plugin/update_check.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_future.hpp>

#include "client/api/user_agent.hpp"
#include "src/plugin/update_feed_url.hpp"
#include "tests/support/capture_log.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/runtime_test.hpp"
#include "version/module_version.hpp"

namespace hushmark::obs {
namespace {

using namespace std::chrono_literals;
using client::ApiError;
using client::Release;
using testing::FakeService;
using testing::json_response;
using testing::ScriptedResponse;
using testing::status_response;

// Most tests script the feed's answer and let check_once() run one check to its end; it returns
// the log, the release in the slot and the number of feed requests as an Outcome. Tests of
// cancellation and shutdown start the check as a task of its own instead, so that they can act
// while it waits or while its request is open. Expected error lines are built from the same
// ApiError values and reader errors the check meets, so most tests compare meaning, not wording.
constexpr std::string_view kPlatform = "linux";
// In the slot before each check, so that "unchanged" and "replaced" can be told apart.
const Release kEarlier{"0.0.0-earlier", "https://earlier.example/"};

// A level other than warning or information becomes "?", so a line logged at the wrong level fails
// the comparison.
std::string line(log::Level level, std::string_view message) {
  const char* name = level == log::Level::Warn ? "WARN" : level == log::Level::Info ? "INFO" : "?";
  return fmt::format("{} obs_hushmark::plugin: {}", name, message);
}
std::string warn_line(std::string_view message) {
  return line(log::Level::Warn, message);
}
std::string info_line(std::string_view message) {
  return line(log::Level::Info, message);
}
// Uses the error's own formatting, so one changed wording does not break each case.
std::string failed(const ApiError& error) {
  return warn_line(fmt::format("update check failed: {}", error));
}

// Both arguments are raw JSON, quotes included: "\"0.0.1\"" gives a string, and a test can put in
// escapes or another type. The doubled braces are fmt's way to write single ones.
std::string feed_body(std::string_view version_json,
                      std::string_view url_json = "\"https://x/y\"") {
  return fmt::format(R"({{"version":{},"url":{}}})", version_json, url_json);
}

// What one check left behind, gathered after it has ended.
struct Outcome {
  std::vector<std::string> log;
  std::optional<Release> kept;
  std::size_t requests = 0;
};

// Adds the fake service, an API client with a fixed user agent and a filled slot to the run time
// of the base class.
class UpdateCheckTest : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // A fatal failure in the base's SetUp only returns from that function, so it has to be asked
    // for before going on.
    if (HasFatalFailure()) return;
    auto service = FakeService::create();
    ASSERT_TRUE(service) << service.error();
    service_ = std::move(*service);
    auto api = client::Api::create(service_->origin() + std::string(testing::kApiPrefix),
                                   client::make_user_agent("29.0.2"));
    ASSERT_TRUE(api) << to_string(api.error());
    api_ = *api;
    slot_->store(kEarlier);
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the client goes before the run time's own
    // TearDown.
    api_.reset();
    RuntimeTest::TearDown();
  }

  std::string feed_url() const { return update_feed_url(service_->origin(), kPlatform); }
  void answer(ScriptedResponse r) {
    testing::script_update_feed(*service_, kPlatform, std::move(r));
  }
  std::size_t feed_requests() const {
    return service_->count("GET", testing::update_feed_path(kPlatform));
  }

  // Every record, whatever its target, so that a line under another target shows up too.
  std::vector<std::string> log_lines() const {
    // Lines of the plug-in's target get their level; others begin with their target, so they
    // cannot match an expected line.
    std::vector<std::string> out;
    for (const auto& r : log_.records()) {
      out.push_back(r.target == "obs_hushmark::plugin" ? line(r.level, r.message)
                                                       : r.target + ": " + r.message);
    }
    return out;
  }

  // One whole check without a first wait, from an empty log and a slot holding kEarlier.
  Outcome check_once(std::optional<std::string> url = std::nullopt) {
    log_.clear();
    // A slot of its own for each check, hiding nothing from slot_, which the started tasks use: a
    // release kept by an earlier case cannot pass for this one's.
    auto slot = std::make_shared<UpdateSlot>();
    slot->store(kEarlier);
    // The service counts over the whole test, so one check's requests are the difference.
    const std::size_t before = feed_requests();
    // Has to run to its end before the results are read below.
    run(check_for_update(api_, url.value_or(feed_url()), slot, {.first_wait = 0ms}));
    return {log_lines(), slot->load(), feed_requests() - before};
  }
  Outcome check_answer(ScriptedResponse r) {
    answer(std::move(r));
    return check_once();
  }

  // The task started on the run time, handing back its end. On the run time's executor itself,
  // as the plug-in starts it: the check puts its races on a strand of its own.
  std::future<void> spawn(UpdateCheckOptions options) {
    return asio::co_spawn(runtime_->executor(),
                          check_for_update(api_, feed_url(), slot_, std::move(options)),
                          asio::use_future);
  }

  // Declared first and so destroyed last of these members: what the others log while they go still
  // has a place to land.
  testing::CaptureLog log_;
  std::unique_ptr<FakeService> service_;
  std::shared_ptr<client::Api> api_;
  std::shared_ptr<UpdateSlot> slot_ = std::make_shared<UpdateSlot>();
};

// One feed body with the lines and the release it should lead to.
struct FeedCase {
  const char* name;
  std::string body;
  std::vector<std::string> log;
  std::optional<Release> kept;  // none: the slot keeps what it held
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const FeedCase& c, std::ostream* os) {
  *os << c.name;
}

class UpdateCheckFeed : public UpdateCheckTest, public ::testing::WithParamInterface<FeedCase> {};

TEST_P(UpdateCheckFeed, LogsAndKeepsOnlyANewerRelease) {
  const auto outcome = check_answer(json_response(200, GetParam().body));
  EXPECT_EQ(outcome.log, GetParam().log);
  // A case without a release expects kEarlier, which an emptied slot would fail as much as a
  // replaced one.
  EXPECT_EQ(outcome.kept, GetParam().kept.value_or(kEarlier));
  EXPECT_EQ(outcome.requests, 1u);
}

const std::string kOwn = "\"" + std::string(kModuleVersion) + "\"";
const std::string kOwnWithV = "\"v" + std::string(kModuleVersion) + "\"";

// A release counts as newer with three plain numbers, a small leading v and white space around it
// allowed. "99.0", "V99.0.0" and "99.0.0-beta" would win by their first number but are passed over
// without a warning. White space matters only to the comparison: the \n is a JSON escape, so log
// and slot get a real line break. The case names become part of the test names, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Versions, UpdateCheckFeed,
    ::testing::Values(
        FeedCase{"SameAsTheModule", feed_body(kOwn), {}, std::nullopt},
        FeedCase{"SameWithALeadingV", feed_body(kOwnWithV), {}, std::nullopt},
        FeedCase{"Newer",
                 feed_body("\"99.0.0\""),
                 {info_line("version 99.0.0 is available")},
                 Release{"99.0.0", "https://x/y"}},
        FeedCase{"NewerAsReceivedWithSpacesAndLineBreak",
                 feed_body(R"(" v99.0.0 \n")"),
                 {info_line("version  v99.0.0 \n is available")},
                 Release{" v99.0.0 \n", "https://x/y"}},
        FeedCase{"NewerWithAnExtraMember",
                 R"({"date":"2030-01-01","version":"99.1.0","url":"https://d/l","size":3})",
                 {info_line("version 99.1.0 is available")},
                 Release{"99.1.0", "https://d/l"}},
        FeedCase{"NewerWithAPlainHttpUrl",
                 feed_body("\"99.0.0\"", "\"http://plain/x\""),
                 {info_line("version 99.0.0 is available")},
                 Release{"99.0.0", "http://plain/x"}},
        FeedCase{"Older", feed_body("\"0.0.1\""), {}, std::nullopt},
        FeedCase{"TwoParts", feed_body("\"99.0\""), {}, std::nullopt},
        FeedCase{"UpperCaseV", feed_body("\"V99.0.0\""), {}, std::nullopt},
        FeedCase{"Suffix", feed_body("\"99.0.0-beta\""), {}, std::nullopt},
        FeedCase{"EmptyVersion", feed_body("\"\""), {}, std::nullopt}),
    [](const ::testing::TestParamInfo<FeedCase>& param) { return std::string(param.param.name); });

TEST_F(UpdateCheckTest, AFailingStatusLogsItsErrorOnceAndKeepsNothing) {
  // The same status with and without the header: 7 seconds when the service says so, 30 when it
  // says nothing.
  ScriptedResponse later = status_response(429);
  later.headers.emplace_back("retry-after", "7");
  const std::pair<ScriptedResponse, ApiError> cases[] = {
      {status_response(401), ApiError::session_invalid()},
      {status_response(403), ApiError::blocked()},
      {status_response(404), ApiError::unexpected_response("404 Not Found")},
      {status_response(429), ApiError::too_many_requests(30s)},
      {later, ApiError::too_many_requests(7s)},
      {status_response(500), ApiError::service_unavailable("500 Internal Server Error")},
      {status_response(503), ApiError::service_unavailable("503 Service Unavailable")},
  };
  for (const auto& [response, error] : cases) {
    const auto outcome = check_answer(response);
    EXPECT_EQ(outcome.log, std::vector{failed(error)}) << response.status;
    EXPECT_EQ(outcome.kept, kEarlier) << response.status;
    // One request also after 429 and 503: the check does not try again.
    EXPECT_EQ(outcome.requests, 1u) << response.status;
  }
  // The wording itself, once.
  EXPECT_EQ(
      check_answer(status_response(404)).log,
      std::vector<std::string>{
          "WARN obs_hushmark::plugin: update check failed: unexpected response: 404 Not Found"});
}

TEST_F(UpdateCheckTest, AnUnreadableAnswerLogsTheReadersErrorAndKeepsNothing) {
  // A member missing, spelled with a capital, given twice or of the wrong type, text after the
  // object, and bodies that are no object at all. Where a version is given it is 99.0.0 or 99, so
  // a reader that let the flaw pass would tend to show up as an announced release.
  const std::string bodies[] = {
      R"({"version":"99.0.0"})",
      R"({"url":"https://x/y"})",
      R"({"Version":"99.0.0","url":"https://x/y"})",
      R"({"version":"99.0.0","url":"https://x/y","url":"https://z"})",
      R"({"version":99,"url":"https://x/y"})",
      R"({"version":"99.0.0","url":null})",
      R"({"version":"99.0.0","url":"https://x/y"} x)",
      R"([])",
      R"(not json)",
      "",
  };
  for (const auto& body : bodies) {
    const auto read = client::read_release(body);
    // Must hold before read.error() is used below: an expected that holds a value has no error to
    // read.
    ASSERT_FALSE(read) << body;
    const auto outcome = check_answer(json_response(200, body));
    EXPECT_EQ(outcome.log, std::vector{failed(ApiError::unexpected_response(read.error()))})
        << body;
    EXPECT_EQ(outcome.kept, kEarlier) << body;
    EXPECT_EQ(outcome.requests, 1u) << body;
  }
}

TEST_F(UpdateCheckTest, ATransportFailureLogsOneWarningAndKeepsNothing) {
  std::string refused_url;
  {
    // The service is destroyed at the end of this block, so its address is a real one where nobody
    // listens any more.
    auto gone = FakeService::create();
    ASSERT_TRUE(gone) << gone.error();
    refused_url = update_feed_url((*gone)->origin(), kPlatform);
  }
  ScriptedResponse dropped;
  dropped.close_without_answer = true;
  ScriptedResponse cut = json_response(200, feed_body("\"99.0.0\""));
  // Ten bytes end inside the first member, so the connection breaks after the answer has begun.
  cut.truncate_body_at = 10;

  struct Case {
    const char* name;
    std::optional<ScriptedResponse> answer;  // none: the URL is used as given
    std::string url;
    std::string prefix;
    // Counted at service_, so it stays 0 for the two addresses that lead elsewhere.
    std::size_t requests;
  };
  const std::string unavailable = warn_line("update check failed: service unavailable: ");
  const std::string unexpected = warn_line("update check failed: unexpected response: ");
  // Failing before any answer means "service unavailable"; failing in the middle of the body means
  // "unexpected response", since a status had already come.
  const Case cases[] = {
      {"ConnectionRefused", std::nullopt, refused_url, unavailable, 0},
      {"UnusableUrl", std::nullopt, "no scheme here", unavailable, 0},
      {"ClosedWithoutAnswer", dropped, feed_url(), unavailable, 1},
      {"BodyCutShort", cut, feed_url(), unexpected, 1},
  };
  for (const auto& c : cases) {
    if (c.answer) answer(*c.answer);
    const auto outcome = check_once(c.url);
    // Fatal, because the next lines read the first entry.
    ASSERT_EQ(outcome.log.size(), 1u) << c.name;
    // The rest of the line comes from the transport and may differ between systems, so the
    // beginning is compared and the rest must merely be there.
    EXPECT_TRUE(outcome.log[0].starts_with(c.prefix)) << c.name << ": " << outcome.log[0];
    EXPECT_GT(outcome.log[0].size(), c.prefix.size()) << c.name << ": the failure has a text";
    EXPECT_EQ(outcome.kept, kEarlier) << c.name;
    EXPECT_EQ(outcome.requests, c.requests) << c.name;
  }
}

TEST_F(UpdateCheckTest, AsksOnceWithAPlainGetCarryingOnlyTheUserAgent) {
  answer(json_response(200, feed_body("\"0.0.1\"")));
  ASSERT_EQ(check_once().requests, 1u);
  // All requests, not just those to the feed, so a stray one to another path would be noticed.
  const auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, testing::update_feed_path(kPlatform));
  EXPECT_EQ(request.header("user-agent"), client::make_user_agent("29.0.2"));
  EXPECT_TRUE(request.body.empty());
  // The client also serves the signed-in API; the feed must get no credentials and none of the
  // headers of those calls.
  for (const char* absent : {"authorization", "x-requested-with", "content-type", "cookie"}) {
    EXPECT_EQ(request.header_count(absent), 0u) << absent;
  }
}

TEST_F(UpdateCheckTest, WaitsItsFirstWaitBeforeAsking) {
  EXPECT_EQ(UpdateCheckOptions{}.first_wait, std::chrono::seconds(5));

  // The handler runs while the test waits in run(), possibly on another thread, so the time it
  // notes is guarded.
  std::mutex mutex;
  std::optional<std::chrono::steady_clock::time_point> asked;
  service_->route("GET", testing::update_feed_path(kPlatform),
                  [&](const testing::RecordedRequest&) {
                    std::lock_guard lock(mutex);
                    asked = std::chrono::steady_clock::now();
                    return json_response(200, feed_body("\"0.0.1\""));
                  });
  const auto first_wait = 150ms;
  // Taken before the check starts, so the measured span can be longer than the wait but not
  // shorter.
  const auto start = std::chrono::steady_clock::now();
  run(check_for_update(api_, feed_url(), slot_, {.first_wait = first_wait}));
  // Locked only after run() has returned; held during it, the lock would block the handler and the
  // check would never get its answer.
  std::lock_guard lock(mutex);
  ASSERT_TRUE(asked);
  EXPECT_GE(*asked - start, first_wait);
}

TEST_F(UpdateCheckTest, CancelledBeforeOrDuringTheFirstWaitItEndsWithoutAsking) {
  for (const bool before_start : {true, false}) {
    client::CancellationToken cancel;
    if (before_start) cancel.cancel();
    // With an hour to wait, an end within five seconds can come only from the token. The options
    // carry a copy of it that shares its state, so the later cancel() reaches the task.
    auto done = spawn({.first_wait = 1h, .cancel = cancel});
    if (!before_start) {
      // Most likely already in its wait; ending before it is no different to the check.
      std::this_thread::sleep_for(20ms);
      cancel.cancel();
    }
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready) << before_start;
    // Rethrows what the task may have thrown: being cancelled has to be a normal end.
    done.get();
  }
  EXPECT_EQ(feed_requests(), 0u);
  EXPECT_EQ(log_lines(), std::vector<std::string>{});
  EXPECT_EQ(slot_->load(), kEarlier);
}

TEST_F(UpdateCheckTest, CancelledDuringTheRequestItAbandonsItSilently) {
  ScriptedResponse slow = json_response(200, feed_body("\"99.0.0\""));
  // Longer than the five-second limits below, so the task cannot end in time by getting its
  // answer.
  slow.delay = 10s;
  answer(slow);
  client::CancellationToken cancel;
  auto done = spawn({.first_wait = 0ms, .cancel = cancel});
  // Waits until the request has arrived, so that the cancel hits the request and not the time
  // before it.
  ASSERT_TRUE(service_->wait_for_count("GET", testing::update_feed_path(kPlatform), 1, 5s));
  EXPECT_EQ(api_->pending_requests(), 1u);
  cancel.cancel();
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  done.get();
  // Taken off the client long before the answer was due.
  EXPECT_TRUE(api_->wait_for_pending_requests(0, 5s)) << api_->pending_requests();
  EXPECT_EQ(log_lines(), std::vector<std::string>{});
  EXPECT_EQ(slot_->load(), kEarlier);
}

TEST_F(UpdateCheckTest, ShutDownDuringTheFirstWaitItIsDroppedWithoutAsking) {
  // Detached, since a task dropped by the shutdown does not complete and a future for it would
  // have no result to give.
  asio::co_spawn(runtime_->executor(),
                 check_for_update(api_, feed_url(), slot_, {.first_wait = 1h}), asio::detached);
  ASSERT_TRUE(runtime_->shutdown(2s));
  // Releases the test's share of the run time, and with it the suspended task, before the use
  // counts are read.
  runtime_.reset();
  // The task's frame, with its shares of the slot and the client, is gone.
  EXPECT_EQ(slot_.use_count(), 1);
  EXPECT_EQ(api_.use_count(), 1);
  EXPECT_EQ(feed_requests(), 0u);
  EXPECT_EQ(log_lines(), std::vector<std::string>{});
  EXPECT_EQ(slot_->load(), kEarlier);
}

TEST_F(UpdateCheckTest, ShutDownDuringTheRequestItIsDroppedAndTheLateAnswerIgnored) {
  ScriptedResponse slow = json_response(200, feed_body("\"99.0.0\""));
  // Long enough for the shutdown to come first, short enough for the answer to arrive within the
  // wait below.
  slow.delay = 300ms;
  answer(slow);
  asio::co_spawn(runtime_->executor(),
                 check_for_update(api_, feed_url(), slot_, {.first_wait = 0ms}), asio::detached);
  ASSERT_TRUE(service_->wait_for_count("GET", testing::update_feed_path(kPlatform), 1, 5s));
  ASSERT_TRUE(runtime_->shutdown(2s));
  runtime_.reset();
  // The open request must not hold the slot or the client either: just the fixture's own shares
  // are left.
  EXPECT_EQ(slot_.use_count(), 1);
  EXPECT_EQ(api_.use_count(), 1);
  // The answer still comes, to nobody.
  EXPECT_TRUE(api_->wait_for_pending_requests(0, 5s)) << api_->pending_requests();
  // Read after the late answer is over, so a line or a release it caused would be seen.
  EXPECT_EQ(log_lines(), std::vector<std::string>{});
  EXPECT_EQ(slot_->load(), kEarlier);
}

}  // namespace
}  // namespace hushmark::obs
