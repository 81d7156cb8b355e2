// The fade towards the hold position: the linear ramp before it, silence from it on, the
// climb back when it is cleared, and the count of faded frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "dsp/censor.hpp"
#include "tests/dsp/censor_test_support.hpp"

namespace hushmark::dsp {
namespace {

using testing::Buffer;
using Hold = std::optional<std::uint64_t>;

struct FadeRun {
  std::vector<float> out;  // output of channel 0, indexed by output position
  std::vector<std::uint64_t> counts;
};

// Feeds buffers of a constant 1.0 on two channels, so that each output sample is its gain;
// `hold_at` gives the hold to set before each buffer.
template <typename HoldAt>
FadeRun run_fade(Censor& censor, std::size_t buffers, std::size_t width, HoldAt hold_at) {
  FadeRun result;
  for (std::size_t b = 0; b < buffers; ++b) {
    censor.hold = hold_at(b);
    Buffer buffer(2, width);
    testing::fill_constant(buffer, 1.0f);
    result.counts.push_back(censor.process(buffer.planes()));
    EXPECT_EQ(buffer[0], buffer[1]);
    result.out.insert(result.out.end(), buffer[0].begin(), buffer[0].end());
  }
  return result;
}

TEST(CensorHold, FadesLinearlyIntoTheHold) {
  constexpr std::uint64_t kHold = 5000;
  for (const std::size_t width : {512u, 1024u, 100u, 7u}) {
    SCOPED_TRACE(width);
    Censor censor(2, 0, 48000, false, 0);
    const float step = 1.0f / 240.0f;
    ASSERT_EQ(censor.fader().step(), step);
    const FadeRun r =
        run_fade(censor, 8000 / width, width, [](std::size_t) -> Hold { return kHold; });

    float gain = 1.0f;
    for (std::uint64_t p = 0; p < r.out.size(); ++p) {
      if (p + 240 >= kHold) gain += std::clamp(0.0f - gain, -step, step);
      ASSERT_EQ(r.out[p], gain) << p;
    }
    EXPECT_EQ(r.out[kHold - 241], 1.0f);
    EXPECT_EQ(r.out[kHold - 240], 1.0f - step);
    EXPECT_EQ(r.out[kHold - 239], 1.0f - step - step);
    EXPECT_LT(r.out[kHold - 2], 2 * step);
    EXPECT_EQ(r.out[kHold], 0.0f);
    for (std::uint64_t p = kHold; p < r.out.size(); ++p) ASSERT_EQ(r.out[p], 0.0f) << p;

    for (std::size_t b = 0; b < r.counts.size(); ++b) {
      const std::uint64_t first = b * width, last = first + width;  // output positions
      const std::uint64_t from = std::max<std::uint64_t>(first, kHold - 240);
      EXPECT_EQ(r.counts[b], last > from ? last - from : 0) << "buffer " << b;
    }
  }
}

TEST(CensorHold, ClimbsBackWhenTheHoldIsCleared) {
  Censor censor(2, 0, 48000, false, 0);
  const float step = censor.fader().step();
  const FadeRun r =
      run_fade(censor, 10, 256, [](std::size_t b) { return b < 4 ? Hold{0} : std::nullopt; });
  float gain = 1.0f;
  for (std::uint64_t p = 0; p < r.out.size(); ++p) {
    const float target = p < 4 * 256 ? 0.0f : 1.0f;
    gain += std::clamp(target - gain, -step, step);
    ASSERT_EQ(r.out[p], gain) << p;
  }
  // 240 steps of a rounded 1/240 land on 0 one frame late; the clamp makes it exactly 0.
  EXPECT_GT(r.out[239], 0.0f);
  EXPECT_LT(r.out[239], 1e-5f);
  EXPECT_EQ(r.out[240], 0.0f);
  EXPECT_EQ(r.out.back(), 1.0f);
  EXPECT_EQ(censor.fader().gain(), 1.0f);
  EXPECT_EQ(r.counts, (std::vector<std::uint64_t>{256, 256, 256, 256, 0, 0, 0, 0, 0, 0}));
}

// A hold that comes and goes faster than the ramp turns the gain round part-way.
TEST(CensorHold, TurnsRoundPartWay) {
  Censor censor(2, 0, 44100, false, 0);
  const float step = censor.fader().step();
  const std::uint64_t lookahead = censor.fader().lookahead();
  // Hold at the end of every other 150-frame buffer: the target flips within buffers.
  const auto hold_at = [](std::size_t b) {
    return b % 2 == 0 ? Hold{b * 150 + 300} : std::nullopt;
  };
  const FadeRun r = run_fade(censor, 40, 150, hold_at);
  float gain = 1.0f, lowest = 1.0f;
  for (std::uint64_t p = 0; p < r.out.size(); ++p) {
    const Hold hold = hold_at(p / 150);
    const float target = hold && p + lookahead >= *hold ? 0.0f : 1.0f;
    gain += std::clamp(target - gain, -step, step);
    lowest = std::min(lowest, gain);
    ASSERT_EQ(r.out[p], gain) << p;
  }
  EXPECT_GT(lowest, 0.0f);
  EXPECT_LT(lowest, 0.9f);
}

// Hold 0 fades everything that leaves the window; the delay's first silence is not counted.
TEST(CensorHold, HoldZeroCountsTheWindow) {
  Censor censor(2, 1000, 48000, false, 0);
  const FadeRun r = run_fade(censor, 6, 480, [](std::size_t) { return Hold{0}; });
  EXPECT_EQ(r.counts, (std::vector<std::uint64_t>{0, 0, 440, 480, 480, 480}));
  for (std::size_t k = 0; k < r.out.size(); ++k) {
    if (k < 1000 || k >= 1000 + 240) {
      ASSERT_EQ(r.out[k], 0.0f) << k;
    }
  }
  EXPECT_GT(r.out[1000], 0.99f);
}

TEST(CensorHold, NoHoldNeverFades) {
  Censor censor(2, 100, 48000, false, 0);
  const FadeRun r = run_fade(censor, 5, 300, [](std::size_t) { return Hold{}; });
  for (const auto count : r.counts) EXPECT_EQ(count, 0u);
  for (std::size_t k = 100; k < r.out.size(); ++k) ASSERT_EQ(r.out[k], 1.0f) << k;
  EXPECT_FALSE(censor.fader().active());
}

// The fade multiplies what the mix made, on the first eight planes only.
TEST(CensorHold, FadeAppliesAfterTheBeepOnEightPlanes) {
  constexpr std::uint32_t kRate = 48000;
  Censor censor(9, 0, kRate, false, 0);
  censor.add_interval(0, 100'000);
  censor.hold = 2000;
  Buffer buffer(9, 2048);
  testing::fill_constant(buffer, 0.25f);
  EXPECT_EQ(censor.process(buffer.planes()), 2048u - 1760u);
  const float step = censor.fader().step();
  float gain = 1.0f;
  for (std::uint64_t p = 0; p < 2048; ++p) {
    if (p + 240 >= 2000) gain += std::clamp(0.0f - gain, -step, step);
    const float e = testing::expected_envelope(p, 0, 100'000, 240);
    const float mixed = testing::expected_beep(0.25f, e, testing::expected_tone(p, kRate));
    for (std::size_t c = 0; c < 8; ++c) ASSERT_EQ(buffer[c][p], mixed * gain) << c << " " << p;
    ASSERT_EQ(buffer[8][p], 0.25f);
  }
}

}  // namespace
}  // namespace hushmark::dsp
