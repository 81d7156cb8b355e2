// OBS's version as the plug-in reads it inside a running libobs, and the context built with it.

#include <obs.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "client/api/user_agent.hpp"
#include "client/core/unicode_text.hpp"
#include "platform/platform_names.hpp"
#include "src/plugin/obs_version.hpp"
#include "src/plugin/plugin_context.hpp"
#include "tests/obs/obs_host.hpp"
#include "tests/support/capture_log.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/temp_dir.hpp"

namespace hushmark::obs {
namespace {

using namespace std::chrono_literals;

// Compares the plug-in's version text with obs_version_from applied to the raw libobs string, so
// it holds for whichever OBS is installed. The checks after it look at the text itself, since a
// fault common to both sides would pass the comparison.
TEST(PluginObsVersion, IsTheRunningLibobsVersionText) {
  testing::ObsHost::get();
  const std::string version = read_obs_version();
  EXPECT_EQ(version, obs_version_from(obs_get_version_string()));
  // The library's own version, "major.minor.patch" and maybe more.
  EXPECT_TRUE(version.starts_with(std::to_string(LIBOBS_API_MAJOR_VER) + ".")) << version;
  // The limit counts Unicode scalars, not bytes.
  EXPECT_LE(client::scalar_count(version), kVersionTextLimit);
  // A result of 0 means the text is a prefix of libobs's own string, so nothing was replaced or
  // dropped in front of it.
  EXPECT_EQ(std::string(obs_get_version_string()).find(version), 0u) << "already plain";
}

// Follows one version text to two places: the record shared by the plug-in's filters and the
// User-Agent header of the first update request.
TEST(PluginObsVersion, TheContextReportsItInTheSharedRecordAndTheUserAgent) {
  testing::ObsHost::get();
  auto service = testing::FakeService::create();
  ASSERT_TRUE(service) << service.error();
  testing::TempDir files;
  testing::EnvGuard env;
  const std::string site = (*service)->origin();
  env.clear_proxy_and_certificates()
      .unset("HUSHMARK_DEV")
      .set("HUSHMARK_SITE_URL", site)
      .set("HUSHMARK_API_URL", site + std::string(testing::kApiPrefix))
      .set("HUSHMARK_SESSION_FILE", files.file("session.json"))
      .set("XDG_CONFIG_HOME", files.path().string());
  // Scripted before the context exists, because with a first wait of 0 ms the update check may go
  // out at once.
  testing::script_update_feed(
      **service, platform::kOsName,
      testing::json_response(200, R"({"version":"0.0.1","url":"https://d/"})"));
  testing::CaptureLog log;
  RuntimeSlot slot;
  PluginContextOptions options;
  options.slot = &slot;
  options.update_first_wait = 0ms;
  {
    // The inner block destroys this copy of the context before the slot is shut down.
    const PluginContext context = init_plugin_context(options);
    ASSERT_TRUE(context.present());
    EXPECT_EQ(context.shared->obs_version, read_obs_version());
    const std::string feed = testing::update_feed_path(platform::kOsName);
    // Waiting first guarantees that at(0) below has a request to return.
    ASSERT_TRUE((*service)->wait_for_count("GET", feed, 1, 10s));
    EXPECT_EQ((*service)->requests_to("GET", feed).at(0).header("user-agent"),
              client::make_user_agent(read_obs_version()));
  }
  EXPECT_TRUE(shutdown_runtime_slot(slot, 2000ms));
}

}  // namespace
}  // namespace hushmark::obs
