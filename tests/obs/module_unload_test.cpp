// OBS exiting while a session is live: libobs unloads the module with the filter still on its
// source. The unload ends within 2 s, the module's network threads are gone and the live
// connection is closed.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/obs/module_fixture.hpp"
#include "tests/obs/obs_host.hpp"

namespace hushmark::testing {
namespace {

std::size_t threads_named(const std::string& name) {
  std::size_t n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    n += comm == name;
  }
  return n;
}

class ModuleUnload : public ModuleTest {};

TEST_F(ModuleUnload, UnloadDuringALiveSessionEndsWithinTwoSecondsWithNothingLeftRunning) {
  auto source = make_source({.delay_secs = 2.5});
  ASSERT_TRUE(source);
  ASSERT_TRUE(push_until_live(*source));
  source->push_in_real_time(24000);
  ASSERT_EQ(account().live().connections().size(), 1u);
  EXPECT_EQ(threads_named("hushmark-net"), 2u);

  const auto asked = std::chrono::steady_clock::now();
  ObsHost::get().shutdown();
  const auto took = std::chrono::steady_clock::now() - asked;
  // libobs destroyed the source and its filter itself.
  source->forget_obs();

  EXPECT_LT(took, 2s);
  // The run time's threads have been joined, not left to end on their own.
  EXPECT_EQ(threads_named("hushmark-net"), 0u);
  EXPECT_TRUE(account().live().wait_for_closed(0, 1s));
}

}  // namespace
}  // namespace hushmark::testing
