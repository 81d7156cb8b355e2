// The telemetry message byte for byte: all five keys, always, in order.

#include "client/connection/telemetry_message.hpp"

#include <gtest/gtest.h>

namespace hushmark::client {
namespace {

// `name` is both the suffix of the test's name and what is printed for the case, so it has to be
// unique among the rows and hold only letters, digits and underscores.
struct TelemetryCase {
  const char* name;
  TelemetryMessage message;
  const char* json;
};

// GoogleTest finds this by argument-dependent lookup, so it belongs in the namespace of
// TelemetryCase; without it a failing case would be shown as raw bytes.
void PrintTo(const TelemetryCase& c, std::ostream* os) {
  *os << c.name;
}

class TelemetryMessageJson : public ::testing::TestWithParam<TelemetryCase> {};

// The whole text is compared, so a changed key order or an added space fails just as a wrong
// number does.
TEST_P(TelemetryMessageJson, ExactBytes) {
  EXPECT_EQ(GetParam().message.to_json(), GetParam().json);
}

// The last row holds 2^64 - 1 twice and 2^32 - 1: a writer that went through a signed type or a
// double would not give back these digits.
INSTANTIATE_TEST_SUITE_P(
    Writer, TelemetryMessageJson,
    ::testing::Values(
        TelemetryCase{
            "Zeros",
            {},
            R"({"type":"client_telemetry","unverified_mute_ms_delta":0,)"
            R"("audio_gaps_delta":0,"video_sync_enabled":false,"video_sync_delay_ms":0})"},
        TelemetryCase{"VideoSyncOffStillCarriesTheDelay",
                      {1500, 2, false, 800},
                      R"({"type":"client_telemetry","unverified_mute_ms_delta":1500,)"
                      R"("audio_gaps_delta":2,"video_sync_enabled":false,)"
                      R"("video_sync_delay_ms":800})"},
        TelemetryCase{"VideoSyncOn",
                      {5, 0, true, 250},
                      R"({"type":"client_telemetry","unverified_mute_ms_delta":5,)"
                      R"("audio_gaps_delta":0,"video_sync_enabled":true,)"
                      R"("video_sync_delay_ms":250})"},
        TelemetryCase{"LargestValues",
                      {18446744073709551615ull, 18446744073709551615ull, true, 4294967295u},
                      R"({"type":"client_telemetry",)"
                      R"("unverified_mute_ms_delta":18446744073709551615,)"
                      R"("audio_gaps_delta":18446744073709551615,"video_sync_enabled":true,)"
                      R"("video_sync_delay_ms":4294967295})"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace hushmark::client
