// The beep samples, however they are computed, must be the 32-bit rounding of the 64-bit sine
// of position × phase step, times 0.15: checked here over millions of positions, at the usual
// rates, far into a stream and at the edges of the fast computation's range.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "dsp/censor_tone.hpp"
#include "tests/dsp/censor_test_support.hpp"

namespace hushmark::dsp {
namespace {

// Compares one run of positions bit for bit; returns the number of mismatches.
std::uint64_t mismatches(std::uint64_t p0, std::size_t n, std::uint32_t rate) {
  std::vector<float> out(n);
  beep_tones(p0, beep_phase_step(rate), out.data(), n);
  std::uint64_t bad = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float expected = testing::expected_tone(p0 + i, rate);
    if (std::bit_cast<std::uint32_t>(out[i]) != std::bit_cast<std::uint32_t>(expected)) {
      if (bad++ < 5) ADD_FAILURE() << "position " << p0 + i << " rate " << rate;
    }
  }
  return bad;
}

TEST(CensorTone, MatchesTheLibrarySineBitForBit) {
  for (const std::uint32_t rate : {48000u, 44100u, 96000u, 32000u, 22050u, 8000u, 11025u}) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(mismatches(0, 1'000'000, rate), 0u);
  }
  std::mt19937_64 random(20261221);
  for (int k = 0; k < 200; ++k) {
    const std::uint32_t rate = k % 2 == 0 ? 48000 : 44100;
    // Up to 2^37 frames (about 33 days at 48 kHz), past the fast range's end at 2^31 radians.
    const std::uint64_t p0 = random() >> 27;
    ASSERT_EQ(mismatches(p0, 10'000, rate), 0u) << p0;
  }
}

TEST(CensorTone, EdgesOfTheRange) {
  struct Case {
    std::uint64_t p0;
    std::size_t n;
  };
  // Around 2^31 radians at 48 kHz, around 2^52 and 2^53 frames, and at the top of the range.
  const std::uint64_t limit_48k = static_cast<std::uint64_t>(2147483648.0 / beep_phase_step(48000));
  for (const Case c : {Case{limit_48k - 5000, 10'000}, Case{(std::uint64_t{1} << 52) - 3000, 6000},
                       Case{(std::uint64_t{1} << 53) - 3000, 6000}, Case{UINT64_MAX - 999, 1000},
                       Case{12345, 1}, Case{12345, 0}, Case{7, 9}}) {
    SCOPED_TRACE(c.p0);
    EXPECT_EQ(mismatches(c.p0, c.n, 48000), 0u);
  }
}

}  // namespace
}  // namespace hushmark::dsp
