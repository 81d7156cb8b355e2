// The first step of a live connection: no time left halts at once; holding unchecked audio
// back without progress reports is given up with a warning; the live line writes the time left
// in its largest whole unit.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "client/session/live_start.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;

struct StartCase {
  const char* name;
  Plan plan;
  bool mute_unchecked;
  bool progress;
  LiveStart expected;
};

class LiveStartDecision : public ::testing::TestWithParam<StartCase> {};

TEST_P(LiveStartDecision, Table) {
  SessionConfig config;
  config.mute_unchecked = GetParam().mute_unchecked;
  EXPECT_EQ(decide_live_start(7, GetParam().plan, config, GetParam().progress),
            GetParam().expected);
}

constexpr const char* kNoProgress =
    "session 7: the proxy does not report recognition progress, unchecked audio is not held back";

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveStartDecision,
    ::testing::Values(
        StartCase{"ZeroLeftHalts", Plan{"pro", 0ns}, true, true,
                  LiveStart{.quota_exhausted = true}},
        // Whatever else holds: nothing else of the start happens, not even the warning.
        StartCase{"ZeroLeftHaltsWithoutWarning", Plan{"pro", 0ns}, true, false,
                  LiveStart{.quota_exhausted = true}},
        StartCase{"NegativeLeftHalts", Plan{"pro", -1ns}, false, true,
                  LiveStart{.quota_exhausted = true}},
        StartCase{"OneNanosecondGoesLive", Plan{"free", 1ns}, false, true,
                  LiveStart{.live_line = "session 7 live: tier free, 1ns left"}},
        StartCase{"AnHour", Plan{"pro", 3600s}, true, true,
                  LiveStart{.live_line = "session 7 live: tier pro, 3600s left"}},
        StartCase{"HalfSeconds", Plan{"pro", 59500ms}, false, false,
                  LiveStart{.live_line = "session 7 live: tier pro, 59.5s left"}},
        StartCase{"BelowASecond", Plan{"", 250ms}, false, true,
                  LiveStart{.live_line = "session 7 live: tier , 250ms left"}},
        StartCase{"Microseconds", Plan{"pro", 1500ns}, false, true,
                  LiveStart{.live_line = "session 7 live: tier pro, 1.5\u00b5s left"}},
        StartCase{"MuteWithoutProgressLiftsTheHold", Plan{"pro", 3600s}, true, false,
                  LiveStart{false, true, kNoProgress, "session 7 live: tier pro, 3600s left"}},
        StartCase{"NoMuteWithoutProgressKeepsTheHold", Plan{"pro", 3600s}, false, false,
                  LiveStart{.live_line = "session 7 live: tier pro, 3600s left"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace hushmark::client
