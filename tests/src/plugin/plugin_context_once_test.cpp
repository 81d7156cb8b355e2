// The process's own context, forced as the filters force it: built once even when several
// threads ask at the same moment, not built by looking, and left in place by the unload, which
// shuts its run time down. Its own executable, since the context is built once per process.

#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/plugin/plugin_context_cell.hpp"
#include "src/plugin/runtime_slot.hpp"
#include "tests/src/plugin/plugin_log_lines.hpp"
#include "tests/support/capture_log.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/temp_dir.hpp"

namespace hushmark::obs {
namespace {

using namespace std::chrono_literals;

TEST(ProcessPluginContext, IsBuiltOnceForAllThreadsAndOutlivesTheUnload) {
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
  testing::CaptureLog log;

  EXPECT_EQ(built_plugin_context(), nullptr);
  EXPECT_TRUE(process_runtime_slot().empty());

  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<const PluginContext*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = &plugin_context();
    });
  }
  for (auto& t : threads) t.join();

  const PluginContext* built = built_plugin_context();
  ASSERT_NE(built, nullptr);
  for (const auto* context : seen) EXPECT_EQ(context, built);
  EXPECT_EQ(&plugin_context(), built);
  ASSERT_TRUE(built->present());
  const std::vector<std::string> started{
      plugin_line(log::Level::Info, "started, service at " + site)};
  EXPECT_EQ(log_lines(log, "obs_hushmark::plugin"), started) << "built once";
  EXPECT_FALSE(process_runtime_slot().empty());
  EXPECT_NE(built->runtime->lock(), nullptr);

  // The unload: the run time goes, the context stays, and forcing it again builds nothing.
  EXPECT_TRUE(shutdown_runtime_slot(2000ms));
  EXPECT_TRUE(process_runtime_slot().empty());
  EXPECT_EQ(built->runtime->lock(), nullptr);
  EXPECT_TRUE(built->runtime->stopping().is_cancelled());
  EXPECT_EQ(&plugin_context(), built);
  EXPECT_TRUE(built->present());
  EXPECT_TRUE(process_runtime_slot().empty());
  EXPECT_EQ(log_lines(log, "obs_hushmark::plugin"), started);
  // A second unload has nothing to shut down.
  EXPECT_TRUE(shutdown_runtime_slot(2000ms));
}

}  // namespace
}  // namespace hushmark::obs
