/*
 * Pins down how a duration becomes text: the unit is chosen by size, trailing zeros of the
 * fraction are dropped, and surplus nanoseconds are carried into the seconds. One table covers
 * ordinary values, another the upper limit, and a last test the chrono overload.
 */
#include "client/core/duration_text.hpp"

#include <gtest/gtest.h>

namespace hushmark::client {
namespace {

struct Case {
  std::uint64_t seconds;
  std::uint32_t nanos;
  const char* text;
};

// The unit is the largest that gives a whole part of at least one: 1,250,000 ns reads 1.25ms,
// while 1,000,000,000 ns carries over to 1s.
TEST(DurationText, PicksTheUnitAndTrimsTheFraction) {
  for (const Case& c :
       {Case{3600, 0, "3600s"}, Case{1, 500'000'000, "1.5s"}, Case{59, 500'000'000, "59.5s"},
        Case{0, 250'000'000, "250ms"}, Case{0, 0, "0ns"}, Case{30, 0, "30s"},
        Case{1, 1, "1.000000001s"}, Case{0, 1'000'000, "1ms"}, Case{0, 1'250'000, "1.25ms"},
        Case{0, 1'500, "1.5\u00b5s"}, Case{0, 999, "999ns"}, Case{0, 1'000'000'000, "1s"},
        Case{18446744073709551615ull, 0, "18446744073709551615s"}}) {
    EXPECT_EQ(duration_text(c.seconds, c.nanos), c.text) << c.text;
  }
}

// The carry may reach the maximum exactly without saturating: kMax - 4 seconds plus 4,294,967,295
// ns gives kMax seconds and .294967295. One second more than fits pins the result to the largest
// value, .999999999 included.
TEST(DurationText, CarriedNanosecondsSaturateAtTheLargestValue) {
  constexpr std::uint64_t kMax = 18446744073709551615ull;
  for (const Case& c : {Case{kMax, 1'000'000'000, "18446744073709551615.999999999s"},
                        Case{kMax, 4'294'967'295u, "18446744073709551615.999999999s"},
                        Case{kMax - 1, 2'000'000'000, "18446744073709551615.999999999s"},
                        Case{kMax - 1, 1'999'999'999, "18446744073709551615.999999999s"},
                        Case{kMax - 1, 1'500'000'000, "18446744073709551615.5s"},
                        Case{kMax - 4, 4'294'967'295u, "18446744073709551615.294967295s"},
                        Case{kMax, 999'999'999, "18446744073709551615.999999999s"}}) {
    EXPECT_EQ(duration_text(c.seconds, c.nanos), c.text) << c.seconds << " s + " << c.nanos;
  }
}

TEST(DurationText, ChronoForms) {
  using namespace std::chrono_literals;
  EXPECT_EQ(duration_text(std::chrono::nanoseconds(7s)), "7s");
  EXPECT_EQ(duration_text(std::chrono::nanoseconds(250ms)), "250ms");
  // Negative durations are clamped to zero.
  EXPECT_EQ(duration_text(std::chrono::nanoseconds(-5)), "0ns");
  EXPECT_EQ(duration_text(std::chrono::nanoseconds(0)), "0ns");
}

}  // namespace
}  // namespace hushmark::client
