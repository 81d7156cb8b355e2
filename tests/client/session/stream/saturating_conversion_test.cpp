// Rounding and the saturating conversions that every stream time goes through.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "client/session/stream/saturating_conversion.hpp"

namespace hushmark::client {
namespace {

// Tests three small functions on doubles: one rounds to a whole number and stays a double, the
// other two convert to unsigned and signed 64-bit integers. The rows sit at the places where
// simpler code goes wrong: halves, the last double below each limit, the limit itself, NaN and the
// infinities. Converting a double that does not fit the integer type is undefined in C++, so
// clamping has to come before the cast.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

struct RoundCase {
  const char* name;
  double value;
  double rounded;
};
void PrintTo(const RoundCase& c, std::ostream* out) {
  *out << c.name;
}

class RoundHalfAway : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfAway, GivesTheNearestIntegerWithHalvesAwayFromZero) {
  // An exact comparison is right here, since each expected result is a whole number that a double
  // holds exactly.
  EXPECT_EQ(round_half_away(GetParam().value), GetParam().rounded);
}

// The negative halves tell this rule from rounding up: floor(-2.5 + 0.5) is -2, while the expected
// result is -3.
INSTANTIATE_TEST_SUITE_P(
    Values, RoundHalfAway,
    ::testing::Values(RoundCase{"HalfUp", 2.5, 3.0}, RoundCase{"NegativeHalfDown", -2.5, -3.0},
                      RoundCase{"OddHalf", 1.5, 2.0}, RoundCase{"PointFive", 0.5, 1.0},
                      RoundCase{"NegativePointFive", -0.5, -1.0},
                      // Adding 0.5 and flooring gives 1 here.
                      RoundCase{"JustBelowAHalf", 0.49999999999999994, 0.0},
                      // And one too many here, where x + 0.5 is not representable.
                      RoundCase{"OddBeyondHalfSpacing", 4503599627370497.0, 4503599627370497.0},
                      RoundCase{"BelowHalf", 7.4, 7.0}, RoundCase{"AboveHalf", -7.6, -8.0},
                      RoundCase{"Whole", 40560.0, 40560.0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Kept out of the table because NaN compares unequal to itself, so EXPECT_EQ would fail even on
// the right result.
TEST(RoundHalfAway, KeepsNaNAndInfinities) {
  EXPECT_TRUE(std::isnan(round_half_away(kNaN)));
  EXPECT_EQ(round_half_away(kInf), kInf);
  EXPECT_EQ(round_half_away(-kInf), -kInf);
}

struct UnsignedCase {
  const char* name;
  double value;
  std::uint64_t converted;
};
void PrintTo(const UnsignedCase& c, std::ostream* out) {
  *out << c.name;
}

class SaturateToU64 : public ::testing::TestWithParam<UnsignedCase> {};

TEST_P(SaturateToU64, ClampsToTheRange) {
  EXPECT_EQ(saturate_to_u64(GetParam().value), GetParam().converted);
}

// 2^64 - 1 has no exact double and becomes 2^64 when converted, so a check of the form value > max
// would let 2^64 itself through to the cast. The doubles next to the limit are 2048 apart, which
// makes 2^64 - 2048 the largest that still converts. A fraction is cut off, not rounded: 1.9 gives
// 1.
INSTANTIATE_TEST_SUITE_P(
    Values, SaturateToU64,
    ::testing::Values(UnsignedCase{"Zero", 0.0, 0}, UnsignedCase{"NegativeZero", -0.0, 0},
                      UnsignedCase{"Negative", -1.0, 0}, UnsignedCase{"NaN", kNaN, 0},
                      UnsignedCase{"MinusInfinity", -kInf, 0}, UnsignedCase{"Fraction", 1.9, 1},
                      UnsignedCase{"LargestBelowTwoTo64", 18446744073709549568.0,
                                   18446744073709549568ull},
                      UnsignedCase{"TwoTo64", 18446744073709551616.0, kU64Max},
                      UnsignedCase{"Huge", 1e300, kU64Max},
                      UnsignedCase{"Infinity", kInf, kU64Max}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct SignedCase {
  const char* name;
  double value;
  std::int64_t converted;
};
void PrintTo(const SignedCase& c, std::ostream* out) {
  *out << c.name;
}

class SaturateToI64 : public ::testing::TestWithParam<SignedCase> {};

TEST_P(SaturateToI64, ClampsToTheRange) {
  EXPECT_EQ(saturate_to_i64(GetParam().value), GetParam().converted);
}

// The limits are not symmetric: -2^63 is exact both as a double and as an integer, while 2^63 is
// one too many and clamps. Fractions are cut towards zero, so -1.5 gives -1 and not -2. NaN gives
// 0, not either limit.
INSTANTIATE_TEST_SUITE_P(
    Values, SaturateToI64,
    ::testing::Values(
        SignedCase{"NaN", kNaN, 0}, SignedCase{"Zero", 0.0, 0},
        SignedCase{"Negative", -100.0, -100}, SignedCase{"NegativeFraction", -1.5, -1},
        SignedCase{"LargestBelowTwoTo63", 9223372036854774784.0, 9223372036854774784ll},
        SignedCase{"TwoTo63", 9223372036854775808.0, kI64Max},
        SignedCase{"MinusTwoTo63", -9223372036854775808.0, kI64Min},
        SignedCase{"BelowMinusTwoTo63", -9223372036854777856.0, kI64Min},
        SignedCase{"Infinity", kInf, kI64Max}, SignedCase{"MinusInfinity", -kInf, kI64Min}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace hushmark::client
