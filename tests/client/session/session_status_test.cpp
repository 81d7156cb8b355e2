// The status texts of the log line "session {n}: {status}" and the equality that decides
// whether a new status is published at all.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "client/session/session_status.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;

struct TextCase {
  const char* name;
  SessionStatus status;
  std::string text;
};

class StatusText : public testing::TestWithParam<TextCase> {};

TEST_P(StatusText, IsTheLogForm) {
  EXPECT_EQ(to_string(GetParam().status), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusText,
    testing::Values(
        TextCase{"SignedOut", {SessionStatus::SignedOut{}}, "SignedOut"},
        TextCase{"Disabled", {SessionStatus::Disabled{}}, "Disabled"},
        TextCase{"Standby", {SessionStatus::Standby{}}, "Standby"},
        TextCase{"NoAudio", {SessionStatus::NoAudio{}}, "NoAudio"},
        TextCase{"Connecting", {SessionStatus::Connecting{}}, "Connecting"},
        TextCase{"Active",
                 {SessionStatus::Active{Plan{"pro", 3600s}}},
                 "Active(Plan { tier: \"pro\", remaining: 3600s })"},
        TextCase{
            "RetryingOffline", {SessionStatus::Retrying{Problem::Offline}}, "Retrying(Offline)"},
        TextCase{"RetryingServer",
                 {SessionStatus::Retrying{Problem::ServerUnavailable}},
                 "Retrying(ServerUnavailable)"},
        TextCase{"RetryingRecognizer",
                 {SessionStatus::Retrying{Problem::RecognizerUnavailable}},
                 "Retrying(RecognizerUnavailable)"},
        TextCase{"RetryingInUse",
                 {SessionStatus::Retrying{Problem::AccountInUse}},
                 "Retrying(AccountInUse)"},
        TextCase{"RetryingRateLimited",
                 {SessionStatus::Retrying{Problem::RateLimited}},
                 "Retrying(RateLimited)"},
        TextCase{"HaltedQuota",
                 {SessionStatus::Halted{HaltReason::QuotaExhausted}},
                 "Halted(QuotaExhausted)"},
        TextCase{"HaltedDevice",
                 {SessionStatus::Halted{HaltReason::DeviceLimit}},
                 "Halted(DeviceLimit)"},
        TextCase{"Busy", {SessionStatus::Busy{"Mic"}}, "Busy { holder: \"Mic\" }"},
        // A source name is the user's text: it must not be able to end or forge the log line.
        TextCase{"BusyEscaped",
                 {SessionStatus::Busy{"a\"b\\c\nd\te\x01"}},
                 "Busy { holder: \"a\\\"b\\\\c\\nd\\te\\u{1}\" }"}),
    [](const testing::TestParamInfo<TextCase>& p) { return std::string(p.param.name); });

TEST(StatusEquality, ComparesTheCarriedValuesExactly) {
  const SessionStatus active{SessionStatus::Active{Plan{"pro", 10s}}};
  EXPECT_EQ(active, (SessionStatus{SessionStatus::Active{Plan{"pro", 10s}}}));
  EXPECT_NE(active, (SessionStatus{SessionStatus::Active{Plan{"pro", 10s + 1ns}}}));
  EXPECT_NE(active, (SessionStatus{SessionStatus::Active{Plan{"Pro", 10s}}}));
  EXPECT_NE((SessionStatus{SessionStatus::Retrying{Problem::Offline}}),
            (SessionStatus{SessionStatus::Retrying{Problem::ServerUnavailable}}));
  EXPECT_NE((SessionStatus{SessionStatus::Busy{"Mic"}}),
            (SessionStatus{SessionStatus::Busy{"mic"}}));
  EXPECT_EQ((SessionStatus{SessionStatus::Standby{}}), (SessionStatus{SessionStatus::Standby{}}));
  EXPECT_NE((SessionStatus{SessionStatus::Standby{}}), (SessionStatus{SessionStatus::NoAudio{}}));
  // A fresh status is Connecting, as a fresh session's is.
  EXPECT_EQ(SessionStatus{}, (SessionStatus{SessionStatus::Connecting{}}));
}

}  // namespace
}  // namespace hushmark::client
