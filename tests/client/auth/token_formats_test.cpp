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

TEST(Base64Url, StrictDecoding) {
  EXPECT_EQ(decode_base64url(""), "");
  EXPECT_EQ(decode_base64url("Zg"), "f");
  EXPECT_EQ(decode_base64url("Zm8"), "fo");
  EXPECT_EQ(decode_base64url("Zm9v"), "foo");
  EXPECT_EQ(decode_base64url("-_8"), std::string("\xfb\xff", 2));
  EXPECT_FALSE(decode_base64url("Zg=="));   // padding
  EXPECT_FALSE(decode_base64url("Zm9v="));  // padding
  EXPECT_FALSE(decode_base64url("+/8"));    // standard alphabet
  EXPECT_FALSE(decode_base64url("Z"));      // impossible length
  EXPECT_FALSE(decode_base64url("Zh"));     // bits left over
  EXPECT_FALSE(decode_base64url("Zm9"));    // bits left over
  EXPECT_FALSE(decode_base64url("Zm 9"));
}

TEST(Rfc3339, AcceptedForms) {
  const auto expected = sys_days{2024y / March / 5} + 6h + 7min + 8s;
  for (const char* text :
       {"2024-03-05T06:07:08Z", "2024-03-05 06:07:08Z", "2024-03-05T06:07:08+00:00",
        "2024-03-05T06:07:08", "2024-03-05t06:07:08z"}) {
    auto t = parse_rfc3339_utc(text);
    ASSERT_TRUE(t) << text << ": " << t.error();
    EXPECT_EQ(*t, expected) << text;
  }
  auto fraction = parse_rfc3339_utc("2024-03-05T06:07:08.1234567Z");
  ASSERT_TRUE(fraction);
  EXPECT_EQ(*fraction, expected + 123456700ns);
  EXPECT_TRUE(parse_rfc3339_utc("1970-01-01T00:00:00Z"));
  EXPECT_TRUE(parse_rfc3339_utc("2024-02-29T00:00:00Z"));
}

TEST(Rfc3339, RejectedForms) {
  for (const char* text :
       {"2024-03-05T06:07:08+01:00", "2024-03-05T06:07:08-00:00", "1969-12-31T23:59:59Z",
        "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-03-05T24:00:00Z", "2024-03-05T06:07",
        "2024-03-05", "2024-03-05T06:07:08.Z", "2024-03-05T06:07:08ZZ", "2024-03-05X06:07:08Z", "",
        "2024-03-05T06:07:08.1234567891Z"}) {
    EXPECT_FALSE(parse_rfc3339_utc(text)) << text;
  }
}

TEST(SignInWindow, BoundsAndFallback) {
  const sys_time<nanoseconds> now = sys_days{2024y / 1 / 1} + 0ns;
  EXPECT_EQ(device_code_window(now + 20s, now), 600s);
  EXPECT_EQ(device_code_window(now + 2h, now), 600s);
  EXPECT_EQ(device_code_window(now - 5s, now), 600s);
  EXPECT_EQ(device_code_window(now + 30s, now), 30s);
  EXPECT_EQ(device_code_window(now + 3600s, now), 3600s);
  EXPECT_EQ(device_code_window(now + 3600s + 50ns, now), 3600s);  // within a tenth of a microsecond
  EXPECT_EQ(device_code_window(now + 3600s + 100ns, now), 600s);
  EXPECT_EQ(device_code_window(now + 30s - 100ns, now), 600s);
}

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
  auto null_iat = decode_jwt_claims(make_test_jwt(R"({"exp":5,"iat":null})"));
  ASSERT_TRUE(null_iat);
  EXPECT_FALSE(null_iat->iat);

  EXPECT_FALSE(decode_jwt_claims("no-dots"));
  EXPECT_FALSE(decode_jwt_claims(make_test_jwt(R"({"exp":1.5})")));
  EXPECT_FALSE(decode_jwt_claims(make_test_jwt(R"({"exp":-1})")));
  EXPECT_FALSE(decode_jwt_claims(make_test_jwt(R"({"iat":1})")));
  EXPECT_FALSE(decode_jwt_claims(make_test_jwt(R"({"exp":"5"})")));
  EXPECT_FALSE(decode_jwt_claims(make_test_jwt(R"({"exp":5,"exp":6})")));
  EXPECT_FALSE(decode_jwt_claims(make_test_jwt("not json")));
  EXPECT_FALSE(decode_jwt_claims("h." + testing::base64url_encode(R"({"exp":5})") + "=.s"));
}

TEST(TokenSchedule, RefreshDelays) {
  const std::uint64_t wall = 1'700'000'000;
  auto exp_only = [](std::uint64_t exp) {
    return make_test_jwt("{\"exp\":" + std::to_string(exp) + "}");
  };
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
