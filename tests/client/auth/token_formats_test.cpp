// Strict base64url, the RFC 3339 subset, the sign-in window and the access-token schedule.

#include <gtest/gtest.h>

#include "client/api/api_records.hpp"
#include "client/api/rfc3339.hpp"
#include "client/auth/access_token.hpp"
#include "client/auth/base64url.hpp"
#include "tests/support/test_jwt.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using testing::make_test_jwt;

// The decoder accepts one spelling per byte string: no padding, no blanks, and unused low bits
// must be zero.
TEST(Base64Url, StrictDecoding) {
  // Empty input is a success with an empty result, not a failure.
  EXPECT_EQ(decode_base64url(""), "");
  EXPECT_EQ(decode_base64url("Zg"), "f");
  EXPECT_EQ(decode_base64url("Zm8"), "fo");
  EXPECT_EQ(decode_base64url("Zm9v"), "foo");
  // The values 62, 63 and 60 give the bits 111110 111111 111100: the bytes fb and ff, with two
  // zero bits left over.
  EXPECT_EQ(decode_base64url("-_8"), std::string("\xfb\xff", 2));
  EXPECT_FALSE(decode_base64url("Zg=="));   // padding
  EXPECT_FALSE(decode_base64url("Zm9v="));  // padding
  EXPECT_FALSE(decode_base64url("+/8"));    // standard alphabet
  // One character carries only 6 bits, less than a byte.
  EXPECT_FALSE(decode_base64url("Z"));      // impossible length
  // h is 33, or 100001: two bits complete the byte and the other four, 0001, are not zero. The g
  // of "Zg" is 32 and leaves 0000.
  EXPECT_FALSE(decode_base64url("Zh"));     // bits left over
  EXPECT_FALSE(decode_base64url("Zm9"));    // bits left over
  EXPECT_FALSE(decode_base64url("Zm 9"));
}

struct Rfc3339Accepted {
  const char* name;
  const char* text;
  UtcTime expected;
};

// The shared expected time, so that the spellings below differ only in separator, zone or
// fraction.
constexpr UtcTime kMarch5 = sys_days{2024y / March / 5} + 6h + 7min + 8s;

class Rfc3339AcceptedTest : public ::testing::TestWithParam<Rfc3339Accepted> {};

// A failure prints the parser's own error text, and the assertion stops the test before the
// missing value is read.
TEST_P(Rfc3339AcceptedTest, GivesTheTime) {
  auto t = parse_rfc3339_utc(GetParam().text);
  ASSERT_TRUE(t) << GetParam().text << ": " << t.error();
  EXPECT_EQ(*t, GetParam().expected) << GetParam().text;
}

// A missing zone means UTC. Digits after the ninth are cut, not rounded, so a fraction of twenty
// nines stays within its second. The cut comes before the range check: 16.8547758079999 becomes
// 16.854775807, exactly the largest count of nanoseconds a signed 64-bit number holds, and is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Rfc3339, Rfc3339AcceptedTest,
    ::testing::Values(
        Rfc3339Accepted{"Zulu", "2024-03-05T06:07:08Z", kMarch5},
        Rfc3339Accepted{"BlankSeparator", "2024-03-05 06:07:08Z", kMarch5},
        Rfc3339Accepted{"ZeroOffset", "2024-03-05T06:07:08+00:00", kMarch5},
        Rfc3339Accepted{"NoZone", "2024-03-05T06:07:08", kMarch5},
        Rfc3339Accepted{"LowerCase", "2024-03-05t06:07:08z", kMarch5},
        Rfc3339Accepted{"SevenDigitFraction", "2024-03-05T06:07:08.1234567Z",
                        kMarch5 + 123456700ns},
        Rfc3339Accepted{"NineDigitFraction", "2024-03-05T06:07:08.123456789Z",
                        kMarch5 + 123456789ns},
        Rfc3339Accepted{"TenDigitFractionTruncated", "2024-03-05T06:07:08.1234567891Z",
                        kMarch5 + 123456789ns},
        Rfc3339Accepted{"LongFractionOfNinesTruncated", "2024-03-05T06:07:08.99999999999999999999Z",
                        kMarch5 + 999999999ns},
        Rfc3339Accepted{"LongFractionOfZeros", "2024-03-05T06:07:08.000000000000Z", kMarch5},
        Rfc3339Accepted{"Epoch", "1970-01-01T00:00:00Z", UtcTime{}},
        Rfc3339Accepted{"LeapDay", "2024-02-29T00:00:00Z", sys_days{2024y / February / 29} + 0ns},
        Rfc3339Accepted{"LastNanosecond", "2262-04-11T23:47:16.854775807Z", UtcTime::max()},
        Rfc3339Accepted{"LastNanosecondLongerFraction", "2262-04-11T23:47:16.8547758079999Z",
                        UtcTime::max()},
        Rfc3339Accepted{"LastWholeSecond", "2262-04-11T23:47:16Z", UtcTime::max() - 854775807ns}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

struct Rfc3339Refused {
  const char* name;
  const char* text;
};

class Rfc3339RefusedTest : public ::testing::TestWithParam<Rfc3339Refused> {};

// Besides failing, the parser has to give a reason that is not empty.
TEST_P(Rfc3339RefusedTest, IsAnError) {
  auto t = parse_rfc3339_utc(GetParam().text);
  ASSERT_FALSE(t) << GetParam().text;
  EXPECT_FALSE(t.error().empty());
}

// The lower limit is 1970, not the start of the nanosecond range, so even one nanosecond before
// the epoch is refused. At the upper end .854775808 is one nanosecond too many and must be an
// error rather than wrap around. Only +00:00 counts as a zero offset; -00:00 does not.
INSTANTIATE_TEST_SUITE_P(
    Rfc3339, Rfc3339RefusedTest,
    ::testing::Values(Rfc3339Refused{"OtherOffset", "2024-03-05T06:07:08+01:00"},
                      Rfc3339Refused{"NegativeZeroOffset", "2024-03-05T06:07:08-00:00"},
                      Rfc3339Refused{"Before1970", "1969-12-31T23:59:59Z"},
                      Rfc3339Refused{"LastNanosecondBefore1970", "1969-12-31T23:59:59.999999999Z"},
                      Rfc3339Refused{"FirstNanosecondOfTheRange", "1677-09-21T00:12:43.145224192Z"},
                      Rfc3339Refused{"BeforeTheRange", "1677-09-21T00:12:43.145224191Z"},
                      Rfc3339Refused{"Year0001", "0001-01-01T00:00:00Z"},
                      Rfc3339Refused{"OneNanosecondPastTheRange", "2262-04-11T23:47:16.854775808Z"},
                      Rfc3339Refused{"OneSecondPastTheRange", "2262-04-11T23:47:17Z"},
                      Rfc3339Refused{"NextDayPastTheRange", "2262-04-12T00:00:00Z"},
                      Rfc3339Refused{"Year2263", "2263-01-01T00:00:00Z"},
                      Rfc3339Refused{"Year9999", "9999-12-31T23:59:59.999999999Z"},
                      Rfc3339Refused{"NotALeapYear", "2023-02-29T00:00:00Z"},
                      Rfc3339Refused{"Month13", "2024-13-01T00:00:00Z"},
                      Rfc3339Refused{"Hour24", "2024-03-05T24:00:00Z"},
                      Rfc3339Refused{"NoSeconds", "2024-03-05T06:07"},
                      Rfc3339Refused{"DateOnly", "2024-03-05"},
                      Rfc3339Refused{"EmptyFraction", "2024-03-05T06:07:08.Z"},
                      Rfc3339Refused{"LetterInALongFraction", "2024-03-05T06:07:08.1234567891xZ"},
                      Rfc3339Refused{"DoubleZone", "2024-03-05T06:07:08ZZ"},
                      Rfc3339Refused{"OtherSeparator", "2024-03-05X06:07:08Z"},
                      Rfc3339Refused{"Empty", ""}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A window from 30 to 3600 seconds is used as it is. Anything outside is replaced by 600 seconds,
// not moved to the nearer limit: 20s gives 600s, not 30s, and two hours give 600s, not 3600s.
TEST(SignInWindow, BoundsAndFallback) {
  const sys_time<nanoseconds> now = sys_days{2024y / 1 / 1} + 0ns;
  EXPECT_EQ(device_code_window(now + 20s, now), 600s);
  EXPECT_EQ(device_code_window(now + 2h, now), 600s);
  EXPECT_EQ(device_code_window(now - 5s, now), 600s);
  // Both limits belong to the accepted range.
  EXPECT_EQ(device_code_window(now + 30s, now), 30s);
  EXPECT_EQ(device_code_window(now + 3600s, now), 3600s);
  EXPECT_EQ(device_code_window(now + 3600s + 50ns, now), 3600s);  // within a tenth of a microsecond
  // A full 100ns step beyond the limit counts, whereas the 50ns above were dropped; the next line
  // does the same below the lower limit.
  EXPECT_EQ(device_code_window(now + 3600s + 100ns, now), 600s);
  EXPECT_EQ(device_code_window(now + 30s - 100ns, now), 600s);
}

// Claims come from the second dot-separated part. exp is required and must be a whole number that
// is not negative; iat may be absent.
TEST(JwtClaims, Reading) {
  auto c = decode_jwt_claims(make_test_jwt(R"({"iat":1000,"exp":1900,"sub":"x"})"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->exp, 1900u);
  EXPECT_EQ(c->iat, 1000u);
  // Two parts only.
  auto two = decode_jwt_claims("hdr." + testing::base64url_encode(R"({"exp":5})"));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->exp, 5u);
  EXPECT_FALSE(two->iat);
  // A null iat is treated like a missing one and does not spoil the token.
  auto null_iat = decode_jwt_claims(make_test_jwt(R"({"exp":5,"iat":null})"));
  ASSERT_TRUE(null_iat);
  EXPECT_FALSE(null_iat->iat);

  EXPECT_FALSE(decode_jwt_claims("no-dots"));
  // Fractions, negative numbers, a missing exp, a number in quotes and a repeated exp each make
  // the whole token unreadable, rather than leaving exp empty.
  EXPECT_FALSE(decode_jwt_claims(make_test_jwt(R"({"exp":1.5})")));
  EXPECT_FALSE(decode_jwt_claims(make_test_jwt(R"({"exp":-1})")));
  EXPECT_FALSE(decode_jwt_claims(make_test_jwt(R"({"iat":1})")));
  EXPECT_FALSE(decode_jwt_claims(make_test_jwt(R"({"exp":"5"})")));
  EXPECT_FALSE(decode_jwt_claims(make_test_jwt(R"({"exp":5,"exp":6})")));
  EXPECT_FALSE(decode_jwt_claims(make_test_jwt("not json")));
  // Valid JSON, but the strict decoder refuses the padding sign after the second part.
  EXPECT_FALSE(decode_jwt_claims("h." + testing::base64url_encode(R"({"exp":5})") + "=.s"));
}

// Two rules and a fallback. With iat before exp the delay is the lifetime less 60 seconds, not
// below zero: 1900 - 1000 - 60 = 840, and a lifetime of 30 gives 0. Otherwise it is exp less the
// wall clock less 60, kept only within limits. A delay that rule cannot give, or an unreadable
// token, means 900 seconds.
TEST(TokenSchedule, RefreshDelays) {
  const std::uint64_t wall = 1'700'000'000;
  // Without iat the delay depends on the wall clock, so exp is given relative to wall.
  auto exp_only = [](std::uint64_t exp) {
    return make_test_jwt("{\"exp\":" + std::to_string(exp) + "}");
  };
  // The limit of the wall-clock rule is one day after the 60 seconds are taken off: 86400 + 60
  // gives 86400 and is kept, one second more gives 86401 and falls back to 900. An exp only 30
  // seconds ahead also falls back, while the iat rule would answer 0.
  struct Case {
    std::string token;
    seconds delay;
  } cases[] = {
      {make_test_jwt(R"({"iat":1000,"exp":1900})"), 840s},  // whatever the wall clock says
      {make_test_jwt(R"({"iat":1000,"exp":1030})"), 0s},
      {make_test_jwt(R"({"iat":1000,"exp":1060})"), 0s},
      {exp_only(wall + 600), 540s},
      {exp_only(wall + 30), 900s},
      {exp_only(wall - 10), 900s},
      {exp_only(wall + 2 * 86400), 900s},
      {exp_only(wall + 86400 + 60), 86400s},
      {exp_only(wall + 86400 + 61), 900s},
      {make_test_jwt("{\"iat\":" + std::to_string(wall + 5000) +
                     ",\"exp\":" + std::to_string(wall + 600) + "}"),
       540s},  // iat after exp: the wall-clock rule
      {"garbage", 900s},
      {make_test_jwt(R"({"exp":1.5})"), 900s},
  };
  for (const auto& c : cases) EXPECT_EQ(token_refresh_delay(c.token, wall), c.delay) << c.token;
}

TEST(TokenSchedule, FromTokens) {
  // Taken once and passed in, so that refresh_at can be compared exactly. The deadline is on the
  // steady clock; the wall time serves only to work out the delay.
  const auto now = steady_clock::now();
  auto session = AuthSession::from_tokens(
      "e@x", TokenPair{make_test_jwt(R"({"iat":1000,"exp":1900})"), "ref"}, now, 1'700'000'000);
  EXPECT_EQ(session.refresh_token, "ref");
  EXPECT_EQ(session.email, "e@x");
  ASSERT_TRUE(session.access);
  EXPECT_EQ(session.access->refresh_at, now + 840s);
}

}  // namespace
}  // namespace hushmark::client
