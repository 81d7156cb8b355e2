// Beep and mute over the scheduled intervals: the raised-cosine envelope, the exact tone on
// every channel, continuity across buffers and merged intervals, and the eight-plane limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/censor.hpp"
#include "tests/dsp/censor_test_support.hpp"

namespace hushmark::dsp {
namespace {

using testing::Buffer;
using testing::expected_beep;
using testing::expected_envelope;
using testing::expected_tone;

// A deterministic input sample in [-1, 1] for channel c of input frame k.
float input_sample(std::size_t c, std::uint64_t k) {
  const std::uint64_t h = (k * 2654435761u + c * 40503u + 12345u) % 20001u;
  return static_cast<float>(static_cast<double>(h) / 10000.0 - 1.0);
}

TEST(CensorMix, ShortIntervalNeverReachesFullEnvelope) {
  for (const std::uint32_t rate : {48000u, 44100u}) {
    SCOPED_TRACE(rate);
    Censor censor(1, 0, rate, true, 0);
    const std::uint64_t ramp = censor.schedule().ramp();
    const std::uint64_t a = 10000, b = a + 2 * ramp;
    censor.add_interval(a, b);

    std::vector<float> out;
    for (int k = 0; k < 30; ++k) {  // 512-frame buffers: the interval spans a boundary
      Buffer buffer(1, 512);
      testing::fill_constant(buffer, 1.0f);
      censor.process(buffer.planes());
      out.insert(out.end(), buffer[0].begin(), buffer[0].end());
    }
    float peak = 0.0f;
    for (std::uint64_t p = 0; p < out.size(); ++p) {
      const float e = expected_envelope(p, a, b, ramp);
      ASSERT_EQ(out[p], 1.0f * (1.0f - e)) << p;
      peak = std::max(peak, e);
    }
    EXPECT_LT(peak, 1.0f);
    EXPECT_GT(peak, 0.99f);
    // The outermost frames sit half a frame into the edge: small but never nothing.
    volatile float half_angle = 0.5f / static_cast<float>(ramp) * Schedule::kPi;
    const float edge = 0.5f - 0.5f * std::cos(half_angle);
    EXPECT_GT(edge, 0.0f);
    EXPECT_EQ(out[a], 1.0f - edge);
    EXPECT_EQ(out[b - 1], 1.0f - edge);
    EXPECT_EQ(out[a - 1], 1.0f);
    EXPECT_EQ(out[b], 1.0f);
  }
}

struct MixCase {
  std::string name;
  std::uint32_t rate;
  bool mute;
  std::size_t channels;
  std::uint64_t delay;
  std::uint64_t origin;
  std::vector<Interval> added;      // relative to the origin
  std::vector<Interval> effective;  // what they make, relative to the origin
};

// Runs buffers of alternating odd lengths and checks every output sample against the mix
// formula, with the input known from the output position (the delay shifts it).
void run_mix_case(const MixCase& test) {
  Censor censor(test.channels, test.delay, test.rate, test.mute, test.origin);
  for (const auto& iv : test.added) {
    censor.add_interval(test.origin + iv.start, test.origin + iv.end);
  }
  const std::uint64_t ramp = censor.schedule().ramp();
  const std::uint64_t total = test.delay + 20000;
  std::size_t full_frames = 0;
  for (int k = 0; censor.position() < test.origin + total; ++k) {
    const std::size_t n = k % 2 == 0 ? 480 : 1001;
    Buffer buffer(test.channels, n);
    const std::uint64_t p = censor.position();
    for (std::size_t c = 0; c < test.channels; ++c) {
      for (std::size_t i = 0; i < n; ++i) buffer[c][i] = input_sample(c, p + i);
    }
    EXPECT_EQ(censor.process(buffer.planes()), 0u);
    for (std::size_t i = 0; i < n; ++i) {
      if (p + i < test.origin + test.delay) {
        for (std::size_t c = 0; c < test.channels; ++c) ASSERT_EQ(buffer[c][i], 0.0f);
        continue;
      }
      const std::uint64_t pos = p + i - test.delay;
      float e = 0.0f;
      for (const auto& iv : test.effective) {
        e = std::max(e, expected_envelope(pos, test.origin + iv.start, test.origin + iv.end, ramp));
      }
      const float tone = expected_tone(pos, test.rate);
      if (e == 1.0f) ++full_frames;
      for (std::size_t c = 0; c < test.channels; ++c) {
        const float x = input_sample(c, pos);
        float expected = x;
        if (c < 8 && e > 0.0f) expected = test.mute ? x * (1.0f - e) : expected_beep(x, e, tone);
        ASSERT_EQ(buffer[c][i], expected) << "channel " << c << " position " << pos;
        if (c < 8 && e == 1.0f) {
          ASSERT_EQ(buffer[c][i], test.mute ? 0.0f : tone);
        }
      }
    }
  }
  EXPECT_GT(full_frames, 0u);
}

TEST(CensorMix, OutputFollowsTheMixFormula) {
  const std::vector<MixCase> cases = {
      {"beep 48k", 48000, false, 2, 300, 0, {{1000, 9000}}, {{1000, 9000}}},
      {"beep 44.1k on eight channels", 44100, false, 8, 1234, 0, {{500, 7000}}, {{500, 7000}}},
      {"mute 48k", 48000, true, 2, 300, 0, {{1000, 9000}}, {{1000, 9000}}},
      {"merged intervals beep through the gap",
       48000,
       false,
       1,
       0,
       0,
       {{1000, 2000}, {7000, 8000}},
       {{1000, 8000}}},
      {"separate intervals",
       48000,
       false,
       1,
       0,
       0,
       {{1000, 2000}, {7761, 9000}},
       {{1000, 2000}, {7761, 9000}}},
      {"far into the stream", 48000, false, 2, 4800, 3'000'000'017, {{100, 15000}}, {{100, 15000}}},
      {"ninth plane untouched", 48000, false, 9, 500, 0, {{0, 20000}}, {{0, 20000}}},
      {"ninth plane untouched when muting", 44100, true, 9, 500, 0, {{0, 20000}}, {{0, 20000}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    run_mix_case(test);
  }
}

// Frames outside the intervals are not touched by the mix, not even multiplied by 1: a
// signalling not-a-number (which any arithmetic would quieten) and a subnormal come out with
// the bits they went in with, in both modes.
TEST(CensorMix, FramesOutsideTheIntervalsKeepTheirBits) {
  const float signalling = std::bit_cast<float>(std::uint32_t{0x7fa00001});
  const float subnormal = std::bit_cast<float>(std::uint32_t{0x00000003});
  for (const bool mute : {true, false}) {
    SCOPED_TRACE(mute);
    Censor censor(2, 0, 48000, mute, 0);
    censor.add_interval(100, 1000);  // the window holds frames on both sides of it
    Buffer buffer(2, 1024);
    testing::fill_constant(buffer, 0.5f);
    for (std::size_t c = 0; c < 2; ++c) {
      buffer[c][40] = signalling;
      buffer[c][1010] = signalling;
      buffer[c][41] = subnormal;
    }
    censor.process(buffer.planes());
    for (std::size_t c = 0; c < 2; ++c) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(buffer[c][40]), 0x7fa00001u);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(buffer[c][1010]), 0x7fa00001u);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(buffer[c][41]), 0x00000003u);
      EXPECT_NE(buffer[c][500], 0.5f);  // inside the interval the mix did run
    }
  }
}

// The beep depends only on the output position, so it carries on seamlessly when the mode or
// the engine changes, and is the tone alone whatever the input.
TEST(CensorMix, FullBeepIsTheToneWhateverTheInput) {
  constexpr std::uint32_t kRate = 48000;
  Censor censor(3, 0, kRate, false, 96'000);
  censor.add_interval(0, 200'000);
  for (const float input : {0.0f, 1.0f, -1.0f, 0.333f, 1e30f}) {
    Buffer buffer(3, 777);
    testing::fill_constant(buffer, input);
    const std::uint64_t p = censor.position();
    censor.process(buffer.planes());
    for (std::size_t i = 0; i < buffer.frames(); ++i) {
      if (p + i < 96'000 + 240) continue;  // rising edge
      for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(buffer[c][i], expected_tone(p + i, kRate));
    }
  }
}

}  // namespace
}  // namespace hushmark::dsp
