/*
 * Checks how numbers and cookies are read from response headers given as a list of name and value
 * pairs. Both readers take the list in order and return nullopt when they find nothing usable.
 * They differ on bad input: an unusable first number ends the search, while a cookie header with
 * non-ASCII text is passed over.
 */
#include "client/api/response_headers.hpp"

#include <gtest/gtest.h>

namespace hushmark::client {
namespace {

// Surrounding blanks and a single plus sign are allowed, and the rest must be digits to the end.
// 18446744073709551615 is the largest 64-bit value; one more gives nullopt and does not wrap to 0.
TEST(HeaderU64, Forms) {
  struct Case {
    const char* value;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"12", 12},
      {" \t7 ", 7},
      {"+7", 7},
      {"0", 0},
      {"-5", {}},
      {"++5", {}},
      {"", {}},
      {"+", {}},
      {"1 2", {}},
      {"1.5", {}},
      {"soon", {}},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", {}},
      {"Wed, 21 Oct 2015 07:28:00 GMT", {}},
      {"5\x01", {}},
      {"5\xc3\xa9", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(header_u64({{"retry-after", c.value}}, "retry-after"), c.expected) << c.value;
  EXPECT_EQ(header_u64({}, "retry-after"), std::nullopt);
  // Only the first value counts.
  EXPECT_EQ(header_u64({{"retry-after", "x"}, {"retry-after", "5"}}, "retry-after"), std::nullopt);
  // Header names match whatever their case, unlike the cookie names below.
  EXPECT_EQ(header_u64({{"Retry-After", "4"}}, "retry-after"), 4u);
}

TEST(CookieValue, FirstMatchingCookieDecides) {
  const HttpHeaders headers = {
      {"set-cookie", "other=1; Path=/"},
      {"set-cookie", "bad=\x01"},
      {"set-cookie", "no-equals-sign; Path=/"},
      {"set-cookie", " access_token = abc ; HttpOnly"},
      {"set-cookie", "access_token=later"},
      {"set-cookie", "Refresh_token=x"},
      {"set-cookie", "refresh_token=; Path=/"},
      {"set-cookie", "refresh_token=late"},
      {"set-cookie", "eq=a=b"},
  };
  // Blanks around the name and the value are trimmed and the attributes after the semicolon
  // dropped, so " access_token = abc ; HttpOnly" gives "abc" and the later cookie is ignored.
  EXPECT_EQ(cookie_value(headers, "access_token"), "abc");
  EXPECT_EQ(cookie_value(headers, "refresh_token"),
            std::nullopt);  // empty value, later ones not looked at
  // Only the first equals sign separates name from value.
  EXPECT_EQ(cookie_value(headers, "eq"), "a=b");
  EXPECT_EQ(cookie_value(headers, "missing"), std::nullopt);
  EXPECT_EQ(cookie_value({{"set-cookie", "t=\xc3\xa9"}, {"set-cookie", "t=ok"}}, "t"),
            "ok");  // non-ASCII skipped
}

}  // namespace
}  // namespace hushmark::client
