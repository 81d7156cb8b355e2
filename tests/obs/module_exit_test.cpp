// OBS exiting while a session is live: the sources are released (destroyed on OBS's task
// thread), then libobs shuts down, unloading the module. It ends within 2 s, with the
// module's network threads joined and the live connection closed.

#include <chrono>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/obs/module_fixture.hpp"
#include "tests/obs/obs_host.hpp"
#include "tests/obs/process_threads.hpp"

namespace hushmark::testing {
namespace {

// Threads that were not there before, by name, but the HTTP client's: it belongs to the
// plug-in context, which the unload leaves standing (only the run time is shut down); it waits
// for transfers that no task will start any more.
std::string new_threads(const std::map<std::string, std::string>& before) {
  std::string out;
  for (const auto& [id, comm] : process_threads())
    if (!before.contains(id) && comm != "hushmark-http") out += id + " " + comm + "\n";
  return out;
}

class ModuleExit : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    before_ = process_threads();
  }
  // Live, and streaming.
  std::unique_ptr<FilteredSource> live_source() {
    auto source = make_source({.delay_secs = 2.5});
    if (!source) return nullptr;
    EXPECT_TRUE(push_until_live(*source));
    source->push_in_real_time(24000);
    EXPECT_EQ(account().live().connections().size(), 1u);
    // The run time's two workers, and what they started (a thread takes its creator's name).
    EXPECT_GE(threads_named("hushmark-net"), 2u);
    return source;
  }
  void expect_nothing_left(std::chrono::steady_clock::duration took) {
    EXPECT_LT(took, 2s);
    // The run time's threads have been joined, not left to end on their own, and nothing the
    // module started is left.
    EXPECT_EQ(threads_named("hushmark-net"), 0u);
    EXPECT_EQ(new_threads(before_), "");
    EXPECT_TRUE(account().live().wait_for_closed(0, 1s));
  }
  std::map<std::string, std::string> before_;
};

TEST_F(ModuleExit, OBSExitingDuringALiveSessionEndsItWithinTwoSeconds) {
  auto source = live_source();
  ASSERT_TRUE(source);
  const auto asked = std::chrono::steady_clock::now();
  // What OBS does on exit: the sources go (destroyed on its task thread), then libobs ends,
  // unloading the module.
  source.reset();
  ObsHost::get().shutdown();
  expect_nothing_left(std::chrono::steady_clock::now() - asked);
}

}  // namespace
}  // namespace hushmark::testing
