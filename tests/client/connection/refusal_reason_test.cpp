// How a refusal's code or message becomes a reason, and the reason's text form.

#include "client/connection/refusal_reason.hpp"

#include <gtest/gtest.h>

namespace hushmark::client {
namespace {

using Reason = RefusalReason;

// Checks two conversions with a table each: refusal_from_auth_error, from an optional code and a
// message to a reason, and the reason's text through to_string and fmt. A code that is present
// decides alone, and an unrecognised one gives Server with the message. Only without a code is the
// message searched for known phrases, ignoring case in Latin and Cyrillic, and a fixed precedence
// settles a message that holds two. The tables are independent, and each row runs as a test of its
// own.
struct RefusalCase {
  const char* name;
  // Absent and empty differ: the message "jwt" gives AuthExpired with std::nullopt, but
  // Server{"jwt"} with an empty code.
  std::optional<std::string> code;
  // Case is ignored only for the search; a message kept in Server has its own spelling, so
  // "Maintenance WINDOW" comes back with its capitals.
  std::string message;
  RefusalReason reason;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusalFromAuthError : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalFromAuthError, GivesItsReason) {
  const auto& c = GetParam();
  EXPECT_EQ(refusal_from_auth_error(c.code, c.message), c.reason);
}

// Cyrillic phrases, with capitals where the case folding matters.
const std::string kSessionExpiredCapital =
    "\xd0\xa1\xd0\xb5\xd1\x81\xd1\x81\xd0\xb8\xd1\x8f \xd0\x98\xd0\xa1\xd0\xa2\xd0\x95\xd0\x9a"
    "\xd0\x9b\xd0\x90";  // Сессия ИСТЕКЛА
const std::string kActiveSessionCapital =
    "\xd0\x90\xd0\x9a\xd0\xa2\xd0\x98\xd0\x92\xd0\x9d\xd0\x90\xd0\xaf \xd0\xa1\xd0\x95\xd0\xa1"
    "\xd0\xa1\xd0\x98\xd0\xaf";  // АКТИВНАЯ СЕССИЯ
// Put before the active-session phrase in ActiveSessionBeatsDevice, so that row fails if the
// phrase found first in the text wins.
const std::string kOnThisDevice =
    "\xd0\xbd\xd0\xb0 \xd1\x8d\xd1\x82\xd0\xbe\xd0\xbc \xd1\x83\xd1\x81\xd1\x82\xd1\x80\xd0\xbe"
    "\xd0\xb9\xd1\x81\xd1\x82\xd0\xb2\xd0\xb5";  // на этом устройстве
// Lowering only ASCII letters would leave the capital first letter alone, so this phrase matches
// only if Cyrillic is folded too.
const std::string kLimitUsedUpCapital =
    "\xd0\x9b\xd0\xb8\xd0\xbc\xd0\xb8\xd1\x82 \xd0\xb8\xd1\x81\xd1\x87\xd0\xb5\xd1\x80\xd0\xbf"
    "\xd0\xb0\xd0\xbd";  // Лимит исчерпан
const std::string kRecognition =
    "\xd0\xa0\xd0\x90\xd0\xa1\xd0\x9f\xd0\x9e\xd0\x97\xd0\x9d\xd0\x90\xd0\x92\xd0\x90\xd0\x9d\xd0"
    "\x98\xd0\xaf";  // РАСПОЗНАВАНИЯ

// In the three rows with Beats in their name the losing phrase stands first in the message, so
// they pin a precedence of reasons and not of positions: "asr: " followed by the used-up limit
// gives QuotaExceeded. A phrase added to the search needs a place in that order. CodeDeviceLimit
// carries the message "jwt" to show that a known code wins over the text.
INSTANTIATE_TEST_SUITE_P(
    Refusal, RefusalFromAuthError,
    ::testing::Values(
        RefusalCase{"CodeAuthExpired", "auth_expired", "", {Reason::AuthExpired{}}},
        RefusalCase{"CodeAuthInvalid", "auth_invalid", "", {Reason::AuthExpired{}}},
        RefusalCase{"CodeSessionExists", "session_exists", "", {Reason::SessionExists{}}},
        RefusalCase{"CodeSessionReplaced", "session_replaced", "", {Reason::SessionExists{}}},
        RefusalCase{"CodeDeviceLimit", "device_limit", "jwt", {Reason::DeviceLimit{}}},
        RefusalCase{"CodeQuotaExceeded", "quota_exceeded", "", {Reason::QuotaExceeded{}}},
        RefusalCase{"CodeAsrUnavailable", "asr_unavailable", "", {Reason::RecognizerUnavailable{}}},
        RefusalCase{
            "CodesAreCaseSensitive", "AUTH_EXPIRED", "Token Gone", {Reason::Server{"Token Gone"}}},
        RefusalCase{"EmptyCodeCountsAsGiven", "", "jwt", {Reason::Server{"jwt"}}},
        RefusalCase{"UnknownCodeDoesNotSearchTheMessage",
                    "other",
                    "JWT expired",
                    {Reason::Server{"JWT expired"}}},
        RefusalCase{"JwtInCapitals", std::nullopt, "Bad JWT signature", {Reason::AuthExpired{}}},
        RefusalCase{"SessionExpiredInCyrillicCapitals",
                    std::nullopt,
                    kSessionExpiredCapital,
                    {Reason::AuthExpired{}}},
        RefusalCase{"ActiveSessionInCyrillicCapitals",
                    std::nullopt,
                    "x " + kActiveSessionCapital + " y",
                    {Reason::SessionExists{}}},
        RefusalCase{
            "OnThisDevice", std::nullopt, "limit " + kOnThisDevice, {Reason::DeviceLimit{}}},
        RefusalCase{"LimitUsedUpWithACapitalFirstLetter",
                    std::nullopt,
                    kLimitUsedUpCapital,
                    {Reason::QuotaExceeded{}}},
        RefusalCase{
            "AsrInCapitals", std::nullopt, "ASR is down", {Reason::RecognizerUnavailable{}}},
        RefusalCase{"RecognitionInCyrillicCapitals",
                    std::nullopt,
                    kRecognition,
                    {Reason::RecognizerUnavailable{}}},
        RefusalCase{"JwtBeatsLimitUsedUp",
                    std::nullopt,
                    kLimitUsedUpCapital + " jwt",
                    {Reason::AuthExpired{}}},
        RefusalCase{"LimitUsedUpBeatsAsr",
                    std::nullopt,
                    "asr: " + kLimitUsedUpCapital,
                    {Reason::QuotaExceeded{}}},
        RefusalCase{"ActiveSessionBeatsDevice",
                    std::nullopt,
                    kOnThisDevice + " " + kActiveSessionCapital,
                    {Reason::SessionExists{}}},
        RefusalCase{"NoPhraseKeepsTheMessageAsReceived",
                    std::nullopt,
                    "Maintenance WINDOW",
                    {Reason::Server{"Maintenance WINDOW"}}},
        RefusalCase{"PhraseSplitByALineBreakDoesNotMatch",
                    std::nullopt,
                    "j\nwt",
                    {Reason::Server{"j\nwt"}}},
        RefusalCase{"EmptyMessage", std::nullopt, "", {Reason::Server{""}}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

struct TextCase {
  const char* name;
  RefusalReason reason;
  // For Server this is the message in double quotes with special characters escaped; the other
  // reasons give their bare name.
  const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusalText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RefusalText, ToStringAndFormatterAgree) {
  EXPECT_EQ(to_string(GetParam().reason), GetParam().text);
  // Text ahead of the placeholder shows the formatter at work inside a longer string. The expected
  // side needs its std::string, as two character pointers cannot be added.
  EXPECT_EQ(fmt::format("refused: {}", GetParam().reason),
            std::string("refused: ") + GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Refusal, RefusalText,
    ::testing::Values(
        TextCase{"AuthExpired", {Reason::AuthExpired{}}, "AuthExpired"},
        TextCase{"SessionExists", {Reason::SessionExists{}}, "SessionExists"},
        TextCase{"DeviceLimit", {Reason::DeviceLimit{}}, "DeviceLimit"},
        TextCase{"QuotaExceeded", {Reason::QuotaExceeded{}}, "QuotaExceeded"},
        TextCase{
            "RecognizerUnavailable", {Reason::RecognizerUnavailable{}}, "RecognizerUnavailable"},
        TextCase{"ServerPlain", {Reason::Server{"overloaded"}}, R"(Server("overloaded"))"},
        TextCase{"ServerEmpty", {Reason::Server{""}}, R"(Server(""))"},
        TextCase{"ServerQuotesAndBackslashes",
                 {Reason::Server{R"(say "no" \ now)"}},
                 R"(Server("say \"no\" \\ now"))"},
        TextCase{"ServerControlCharacters",
                 {Reason::Server{"a\tb\nc\rd\x01"
                                 "e\x7f"
                                 "f\xc2\x85"}},
                 R"(Server("a\tb\nc\rd\u{1}e\u{7f}f\u{85}"))"},
        TextCase{"ServerCyrillicAsItIs", {Reason::Server{"\xd0\xb6"}}, "Server(\"\xd0\xb6\")"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace hushmark::client
