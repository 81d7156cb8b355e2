// Faded frames to whole milliseconds with the rest carried, exact over the full product.

#include "client/session/faded_milliseconds.hpp"

#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace hushmark::client {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// FadedMilliseconds, outside the unnamed one.
void PrintTo(const FadedMilliseconds& v, std::ostream* os) {
  *os << v.milliseconds << " ms, remainder " << v.remainder;
}

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// One row of the table. The expected pair is the quotient and rest of (frames * 1000 + remainder)
// / rate: 24 frames at 48000 give 24000 / 48000, so 0 ms with 24000 carried, and another 24 frames
// with that rest make exactly 1 ms.
struct Case {
  const char* name;
  std::uint64_t frames;
  std::uint64_t remainder;
  std::uint32_t rate;
  FadedMilliseconds expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class FadedMillisecondsCase : public ::testing::TestWithParam<Case> {};

TEST_P(FadedMillisecondsCase, IsTheExactQuotientAndRemainder) {
  const auto& c = GetParam();
  EXPECT_EQ(faded_milliseconds(c.frames, c.remainder, c.rate), c.expected);
}

// The expected values were worked out with arbitrary-precision integers.
INSTANTIATE_TEST_SUITE_P(
    Table, FadedMillisecondsCase,
    ::testing::Values(
        Case{"HalfAMillisecondIsCarried", 24, 0, 48000, {0, 24000}},
        Case{"TheCarriedHalfCompletesOne", 24, 24000, 48000, {1, 0}},
        Case{"OneSecondAt44100", 44100, 0, 44100, {1000, 0}},
        Case{"NothingFaded", 0, 0, 48000, {0, 0}}, Case{"RateOne", 1, 0, 1, {1000, 0}},
        Case{"RateZeroCountsAsOne", 7, 0, 0, {7000, 0}},
        Case{"LargestFramesAtRateOneSaturates", kMax, 0, 1, {kMax, 0}},
        Case{"LargestFramesAtRateZeroSaturates", kMax, 0, 0, {kMax, 0}},
        Case{"LargestFramesAt44100", kMax, 0, 44100, {418293516410647428u, 40200}},
        Case{"LargestFramesAt48000", kMax, 0, 48000, {384307168202282325u, 15000}},
        Case{
            "LargestFramesWithARemainderAt48000", kMax, 47999, 48000, {384307168202282326u, 14999}},
        Case{"LargestFramesAtTheLargestRate", kMax, 0, 4294967295u, {4294967297000u, 0}},
        Case{"LargestFramesAndRemainderAtTheLargestRate",
             kMax,
             kMax,
             4294967295u,
             {4299262264297u, 0}},
        Case{"QuotientJustFits", kMax, 999, 1000, {kMax, 999}},
        Case{"QuotientJustBeyond64BitsSaturates", kMax, 1000, 1000, {kMax, 0}},
        Case{"AcrossThe32BitBoundary", 4294967296u, 0, 48000, {89478485u, 16000}}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

#ifdef __SIZEOF_INT128__
// Where the compiler has a 128-bit integer, it is the reference for values spread over the
// whole range.
TEST(FadedMilliseconds, AgreesWithA128BitReferenceOverTheWholeRange) {
  __extension__ using Wide = unsigned __int128;
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    // Values of every magnitude, not only huge ones.
    const std::uint64_t frames = random() >> (random() % 64);
    // A shift of 32 to 63 leaves between 32 bits and 1 bit, so the cast loses nothing and small
    // rates, zero included, turn up as well.
    const auto rate = static_cast<std::uint32_t>(random() >> (32 + random() % 32));
    const std::uint64_t divisor = rate == 0 ? 1 : rate;
    // Kept below the divisor, as a rest carried over from an earlier call at the same rate would
    // be.
    const std::uint64_t remainder = random() % divisor;
    // Widened before multiplying, since the product can need about 74 bits.
    const Wide total = static_cast<Wide>(frames) * 1000u + remainder;
    const Wide quotient = total / divisor;
    // A quotient too large for 64 bits is capped at kMax, but the expected remainder is still that
    // of the uncapped division.
    const FadedMilliseconds expected{quotient > kMax ? kMax : static_cast<std::uint64_t>(quotient),
                                     static_cast<std::uint64_t>(total - quotient * divisor)};
    // An assertion, not an expectation, so the loop stops at the first mismatch and does not
    // report thousands.
    ASSERT_EQ(faded_milliseconds(frames, remainder, rate), expected)
        << frames << " frames, remainder " << remainder << ", rate " << rate;
  }
}
#endif

}  // namespace
}  // namespace hushmark::client
