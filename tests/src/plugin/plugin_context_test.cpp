// Building the plug-in context with the real run time, HTTP client, stores and service client
// against the loopback fake service: every part in its place and every line in its order, the
// update check started with the trimmed OBS version in its user agent, the saved session found
// in the store chosen, the sign-in link opened as it is, and the two failures that leave the
// context absent with no run time behind.
//
// Each test builds a context of its own into a slot of its own; the process's once-cell is
// never touched here. A context is destroyed before its run time is shut down, or kept.

#include "src/plugin/plugin_context.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/api/user_agent.hpp"
#include "client/auth/credential_session_store.hpp"
#include "client/auth/device_id.hpp"
#include "client/auth/endpoints.hpp"
#include "client/auth/service_client.hpp"
#include "client/session/live_slot.hpp"
#include "platform/platform_names.hpp"
#include "src/lib/locale.hpp"
#include "tests/src/plugin/kept_context.hpp"
#include "tests/src/plugin/plugin_log_lines.hpp"
#include "tests/support/browser_recorder.hpp"
#include "tests/support/capture_log.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/temp_dir.hpp"

namespace hushmark::obs {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each test builds a context with init_plugin_context from the fixture's options, then checks the
// context, the captured log, the slot and the requests that reached the fake service. SetUp points
// the environment at that service and at temporary folders, so whatever a test changes there has
// to be changed before it builds. Work on the run time goes on after the build returns, which is
// why account states, log lines and browser arguments are waited for. Tests that shut the run time
// down themselves hand their context to keep_for_the_process; in the others it is destroyed with
// the test body, before TearDown empties the slot.
constexpr std::string_view kPlugin = "obs_hushmark::plugin";

std::string info(std::string_view message) {
  return plugin_line(log::Level::Info, message);
}

// Waits until the account state is `wanted` (true) or the limit has passed.
bool account_becomes(const client::ServiceClient& client, const client::AccountState& wanted,
                     std::chrono::milliseconds limit = 10s) {
  // The steady clock keeps the limit true when the system time is changed during the wait.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The state is read before the time, so a state already reached counts even with a limit of
  // zero.
  while (client.account_state() != wanted) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Owns everything a context is built from: environment, folders, service, slot and raw OBS
// version. Tests adjust these or the options, then build.
class PluginContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto service = testing::FakeService::create();
    // A fatal failure here skips the test body but not TearDown, which then finds an empty slot
    // and still passes.
    ASSERT_TRUE(service) << service.error();
    service_ = std::move(*service);
    env_.clear_proxy_and_certificates()
        .unset("HUSHMARK_DEV")
        .unset("BROWSER")
        .set("HUSHMARK_SITE_URL", site_url())
        .set("HUSHMARK_API_URL", api_url())
        .set("HUSHMARK_WS_URL", "ws://127.0.0.1:9/live")
        .set("HUSHMARK_SESSION_FILE", session_file())
        .set("XDG_CONFIG_HOME", config_.path().string());
  }
  void TearDown() override {
    // Runs after each test, also one that has already shut its run time down: an empty slot
    // reports success at once.
    EXPECT_TRUE(shutdown_runtime_slot(slot_, 2000ms));
    // The flag is not part of the fixture and would keep the false one test stores in it, so it is
    // put back for the next.
    english_site.store(true);
  }

  // The site as a user might write it, with a trailing '/'.
  std::string site_url() const { return service_->origin() + "/"; }
  // Built from the origin, not from site_url(), whose trailing '/' would end up in the middle of
  // the address.
  std::string api_url() const { return service_->origin() + std::string(testing::kApiPrefix); }
  std::string session_file() const { return files_.file("session.json"); }
  // Below the folder SetUp gives as XDG_CONFIG_HOME, so the user's own configuration is not
  // touched.
  fs::path legacy_file() const { return config_.path() / "hushmark" / "tokens.json"; }
  void write_legacy_file() const {
    fs::create_directories(legacy_file().parent_path());
    std::ofstream(legacy_file()) << R"({"access_token":"old"})";
  }

  PluginContextOptions options() {
    PluginContextOptions o;
    o.slot = &slot_;
    // Hands out a pointer into raw_version_, so a test sets that string before it builds and
    // leaves it alone during the build.
    o.obs_version_string = [this] { return raw_version_.c_str(); };
    // Far longer than a test runs: the update check stays in its wait and makes no request. Tests
    // that want the request, or want to prove there is none, set 0ms.
    o.update_first_wait = 1h;
    return o;
  }

  // Members are destroyed in reverse order: the log first, the slot before the service its run
  // time talks to, the environment last.
  testing::EnvGuard env_;
  testing::TempDir config_;
  testing::TempDir files_;
  std::unique_ptr<testing::FakeService> service_;
  RuntimeSlot slot_;
  // White space at both ends, so that each context built from the default also shows the trim.
  std::string raw_version_ = " 30.1.2\n";
  testing::CaptureLog log_;
};

TEST_F(PluginContextTest, BuildsEveryPartAndLogsItsStart) {
  write_legacy_file();
  // Set before the build, since the client takes its copy then; the check below would fail if it
  // kept a fixed default.
  english_site.store(false);
  PluginContext context = init_plugin_context(options());

  ASSERT_TRUE(context.present());
  // One exact list, so the order counts too: the old token file is removed before the start is
  // announced.
  EXPECT_EQ(log_lines(log_, kPlugin),
            (std::vector{info("removed the token file of an older version"),
                         info("started, service at " + site_url())}));
  EXPECT_FALSE(fs::exists(legacy_file()));
  EXPECT_FALSE(fs::exists(legacy_file().parent_path())) << "the folder held nothing else";

  // The slot owns the run time; the context reaches it through its handle.
  EXPECT_FALSE(slot_.empty());
  EXPECT_NE(context.runtime->lock(), nullptr);
  EXPECT_FALSE(context.runtime->stopping().is_cancelled());
  ASSERT_NE(context.update_slot, nullptr);
  // Still empty because the update check is in its one-hour wait.
  EXPECT_EQ(context.update_slot->load(), std::nullopt);

  const auto& shared = context.shared;
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->ws_url, "ws://127.0.0.1:9/live");
  EXPECT_EQ(shared->device_id, client::make_device_id());
  EXPECT_EQ(shared->version, "1.1.3");
  EXPECT_EQ(shared->obs_version, "30.1.2");
  ASSERT_NE(shared->live_slot, nullptr);
  EXPECT_EQ(shared->live_slot->holder(), std::nullopt);
  ASSERT_NE(shared->service_client, nullptr);
  const auto& client = *shared->service_client;
  // Reading the environment again gives the same endpoints, as nothing has changed it since the
  // build.
  EXPECT_EQ(client.endpoints(), client::Endpoints::from_env());
  EXPECT_EQ(client.api()->base_url(), api_url());
  EXPECT_FALSE(client.english_site()) << "copied from the site-language flag";

  // Unload: the tasks' token is cancelled and the run time released; the context stays.
  EXPECT_TRUE(shutdown_runtime_slot(slot_, 2000ms));
  EXPECT_TRUE(context.runtime->stopping().is_cancelled());
  EXPECT_EQ(context.runtime->lock(), nullptr);
  EXPECT_TRUE(context.present());
  // The run time is already gone here, so the context must not be destroyed at the end of the
  // body.
  keep_for_the_process(std::move(context));
}

TEST_F(PluginContextTest, StartsTheUpdateCheckWithTheTrimmedVersionInItsUserAgent) {
  const std::string forty(40, '4');
  struct Case {
    std::string raw;
    std::string version;
  };
  const std::string feed = testing::update_feed_path(platform::kOsName);
  testing::script_update_feed(
      *service_, platform::kOsName,
      testing::json_response(200, R"({"version":"99.0.0","url":"https://d/l"})"));
  // The first version loses its white space, leaving "30.1.2"; the second has 40 digits and keeps
  // the first 32.
  for (const Case& c : {Case{" 30.1.2\n", "30.1.2"}, Case{forty, forty.substr(0, 32)}}) {
    raw_version_ = c.raw;
    // Otherwise the second round's wait would be satisfied at once by the line the first round
    // logged.
    log_.clear();
    // The service lives through both rounds, so its count goes on: 0 before the first, 1 before
    // the second.
    const std::size_t before = service_->count("GET", feed);
    auto o = options();
    o.update_first_wait = 0ms;
    PluginContext context = init_plugin_context(o);
    ASSERT_TRUE(context.present());
    // Waiting for the line also orders the next check: the release has to be in the slot by the
    // time it is announced.
    ASSERT_TRUE(log_.wait_for("version 99.0.0 is available", 10s));
    EXPECT_EQ(context.update_slot->load(), (client::Release{"99.0.0", "https://d/l"}));
    EXPECT_EQ(context.shared->obs_version, c.version);

    // The feed under the site without its trailing '/', asked once, with the module's agent.
    const auto asked = service_->requests_to("GET", feed);
    ASSERT_EQ(asked.size(), before + 1);
    EXPECT_EQ(asked.back().header("user-agent"), client::make_user_agent(c.version));
    // Spells the agent out once, so the comparison above cannot pass on a wrong text that both
    // sides share.
    EXPECT_EQ(client::make_user_agent(c.version),
              "Hushmark-OBS/1.1.3 (" + std::string(platform::kOsName) + " " +
                  std::string(platform::kArchName) + "; OBS " + c.version + ")");
    // The next round builds into the same slot, so this round's run time is taken out first.
    EXPECT_TRUE(shutdown_runtime_slot(slot_, 2000ms));
    keep_for_the_process(std::move(context));
  }
}

TEST_F(PluginContextTest, TheUpdateCheckEndsWithTheRunTimeWithoutAsking) {
  PluginContext context = init_plugin_context(options());
  ASSERT_TRUE(context.present());
  // Success within two seconds shows that the check's one-hour wait does not hold the shutdown up.
  EXPECT_TRUE(shutdown_runtime_slot(slot_, 2000ms));
  keep_for_the_process(std::move(context));
  EXPECT_EQ(service_->count("GET", testing::update_feed_path(platform::kOsName)), 0u);
  EXPECT_EQ(log_lines(log_, kPlugin), std::vector{info("started, service at " + site_url())});
}

TEST_F(PluginContextTest, TheSessionSavedInTheFileIsRestored) {
  // Written before the build, because the context looks for a saved session as it starts.
  std::ofstream(session_file()) << R"({"refresh_token":"rt-file","email":"file@example.com"})";
  const PluginContext context = init_plugin_context(options());
  ASSERT_TRUE(context.present());
  EXPECT_TRUE(account_becomes(*context.shared->service_client,
                              client::AccountState::SignedIn{"file@example.com", std::nullopt}))
      << to_string(context.shared->service_client->account_state());
}

TEST_F(PluginContextTest, AnEmptySessionFileVariableStillMeansTheFileStore) {
  // The keyring holds a session for this API, which the file store never sees.
  auto keyring = client::CredentialSessionStore::create(api_url());
  ASSERT_TRUE(keyring) << to_string(keyring.error());
  ASSERT_TRUE((*keyring)->save({"rt-keyring", "keyring@example.com"}));
  env_.set("HUSHMARK_SESSION_FILE", "");
  const PluginContext context = init_plugin_context(options());
  ASSERT_TRUE(context.present());
  EXPECT_TRUE(account_becomes(*context.shared->service_client,
                              client::AccountState::SignedOut{std::nullopt}))
      << to_string(context.shared->service_client->account_state());
  // The keyring lies outside the fixture's folders, so the test removes its own entry.
  EXPECT_TRUE((*keyring)->clear());
  EXPECT_EQ(log_lines(log_, kPlugin), std::vector{info("started, service at " + site_url())});
}

TEST_F(PluginContextTest, WithoutTheSessionFileTheKeyringsSessionIsRestored) {
  // The entry is named after the API address, so the same address is used here as the context
  // reads from the environment.
  auto keyring = client::CredentialSessionStore::create(api_url());
  ASSERT_TRUE(keyring) << to_string(keyring.error());
  ASSERT_TRUE((*keyring)->save({"rt-keyring", "keyring@example.com"}));
  // Removes the variable SetUp has set; an empty value would still select the file.
  env_.unset("HUSHMARK_SESSION_FILE");
  const PluginContext context = init_plugin_context(options());
  ASSERT_TRUE(context.present());
  EXPECT_TRUE(account_becomes(*context.shared->service_client,
                              client::AccountState::SignedIn{"keyring@example.com", std::nullopt}))
      << to_string(context.shared->service_client->account_state());
  EXPECT_TRUE((*keyring)->clear());
  EXPECT_EQ(log_lines(log_, kPlugin), std::vector{info("started, service at " + site_url())});
}

TEST_F(PluginContextTest, TheSignInLinkOpensInTheBrowserWithItsCodeAsItIs) {
  testing::BrowserRecorder browser;
  env_.set("BROWSER", browser.command());
  // Characters that URL encoding or a shell would change, so any such step on the way to the
  // browser shows up.
  const std::string code = "AB&cd; ef 'g' \"h\"";
  testing::FakeApi api{*service_};
  api.device_code_ok(code, "polling-code", "2100-01-01T00:00:00Z");
  const PluginContext context = init_plugin_context(options());
  ASSERT_TRUE(context.present());
  auto& client = *context.shared->service_client;
  client.sign_in();
  const std::string link = client::link_url(site_url(), true, code);
  // Shows the link in full: one '/' after the host although the site ends in one, and the code
  // unescaped.
  EXPECT_EQ(link, service_->origin() + "/en/link?code=" + code);
  EXPECT_EQ(browser.wait_for_arguments(), std::vector<std::string>{link});
  // Ends the sign-in under way before the context is destroyed.
  client.cancel_sign_in();
}

TEST_F(PluginContextTest, ARunTimeThatCannotStartLeavesTheContextAbsent) {
  write_legacy_file();
  auto o = options();
  // Stands in for the real factory, giving the error text that must reach the log unchanged.
  o.make_runtime = [] {
    return std::expected<std::shared_ptr<client::Runtime>, std::string>(
        std::unexpected(std::string("Resource temporarily unavailable")));
  };
  const PluginContext context = init_plugin_context(o);
  EXPECT_FALSE(context.present());
  EXPECT_EQ(context.shared, nullptr);
  EXPECT_EQ(context.update_slot, nullptr);
  EXPECT_TRUE(slot_.empty());
  // One line, whatever its target: nothing further was built.
  EXPECT_EQ(log_lines(log_),
            std::vector<std::string>{
                "ERROR obs_hushmark::plugin: network runtime failed to start: Resource "
                "temporarily unavailable"});
  // The old token file is removed only once the parts that can fail have started, so a failed
  // start leaves it in place.
  EXPECT_TRUE(fs::exists(legacy_file()));
  EXPECT_EQ(service_->requests().size(), 0u);
}

TEST_F(PluginContextTest, AnHttpClientThatCannotStartDropsTheRunTime) {
  write_legacy_file();
  // A control character survives the trim and makes the user agent unusable.
  raw_version_ = "30.0\x01";
  // The same failure made directly, so the test compares with the real error text and does not fix
  // its wording.
  auto expected_error = client::Api::create(api_url(), client::make_user_agent("30.0\x01"));
  ASSERT_FALSE(expected_error);

  // A weak pointer watches the run time without keeping it alive, so expired() tells whether the
  // build let go of it.
  std::weak_ptr<client::Runtime> built;
  auto o = options();
  // With no first wait, a check started by mistake would ask at once and be seen in the request
  // count.
  o.update_first_wait = 0ms;
  o.make_runtime = [&built] {
    auto runtime = client::Runtime::create(2, 2);
    if (runtime) built = *runtime;
    return runtime;
  };
  const PluginContext context = init_plugin_context(o);
  EXPECT_FALSE(context.present());
  EXPECT_EQ(context.shared, nullptr);
  EXPECT_EQ(context.update_slot, nullptr);
  EXPECT_TRUE(slot_.empty()) << "nothing left for the unload to shut down";
  EXPECT_TRUE(built.expired()) << "the run time was dropped";
  EXPECT_EQ(log_lines(log_),
            std::vector{plugin_line(log::Level::Error, "HTTP client failed to start: " +
                                                           to_string(expected_error.error()))});
  EXPECT_TRUE(fs::exists(legacy_file()));
  EXPECT_EQ(service_->requests().size(), 0u) << "no update check";
}

}  // namespace
}  // namespace hushmark::obs
