// Unloading the built hushmark.so while one of its filters is live: the run time is shut down
// within its limit, its threads are gone, the live connection ends, and the filter can still be
// destroyed afterwards; no new filter instance is made once the run time is gone.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/obs/audio_pump.hpp"
#include "tests/obs/module_filter.hpp"
#include "tests/obs/module_log.hpp"
#include "tests/obs/obs_host.hpp"
#include "tests/obs/process_module.hpp"
#include "tests/obs/process_threads.hpp"
#include "tests/obs/test_mic.hpp"
#include "tests/support/eventually.hpp"

namespace hushmark::testing {
namespace {

using namespace std::chrono_literals;

TEST(ModuleUnload, ShutsALiveSessionDownWithinTheLimitAndLeavesNothingRunning) {
  hushmark_module();
  obs::SourceRef mic = create_mic("Mic Unload");
  AudioPump pump({mic.get()});
  obs::DataRef always(obs_data_create());
  obs_data_set_string(always.get(), "active_when", "always");
  ModuleFilter filter = add_hushmark_filter(mic.get(), always.get());
  ASSERT_TRUE(wait_for_log(LOG_INFO, live_line(filter)));
  EXPECT_GE(threads_named("hushmark-net"), 2u)
      << "the run time's two network threads (and what they started)";

  auto unload = reinterpret_cast<void (*)()>(module_symbol("obs_module_unload"));
  const auto asked = std::chrono::steady_clock::now();
  unload();
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_LT(took, 2500ms) << "the limit is 2 s";
  EXPECT_EQ(threads_named("hushmark-net"), 0u);
  EXPECT_TRUE(process_account().live().wait_for_closed(0, 5s));

  // Nothing to shut down a second time.
  unload();
  // The filter lives on in OBS until it is destroyed; audio still passes through it.
  const auto buffers = pump.buffers();
  eventually([&] { return pump.buffers() >= buffers + 10; });
  EXPECT_GE(pump.buffers(), buffers + 10);
  pump.stop();
  filter.filter.reset();
  // Without a run time no session could ever start: no instance.
  obs::SourceRef other = create_mic("Mic After");
  EXPECT_EQ(add_hushmark_filter(other.get(), always.get()).session, 0u);
}

}  // namespace
}  // namespace hushmark::testing
