// The test programs' end of the headless libobs: shut down after the process's last test.

#include <gtest/gtest.h>

#include "tests/obs/obs_host.hpp"

namespace hushmark::testing {
namespace {

// Shuts libobs down after the last test of the process, if any test started it.
class ObsEnvironment final : public ::testing::Environment {
 public:
  void TearDown() override { ObsHost::get().shutdown(); }
};

[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ObsEnvironment());

}  // namespace
}  // namespace hushmark::testing
