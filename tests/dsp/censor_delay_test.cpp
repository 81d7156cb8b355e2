// The delay line inside the censor engine: silence after a build, numbering of the output
// across delay changes, planes beyond the channel count and planes of unequal length.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dsp/censor.hpp"
#include "tests/dsp/censor_test_support.hpp"

namespace hushmark::dsp {
namespace {

using testing::Buffer;
using testing::code;
using testing::fill_coded;

// One step of a scenario: feed `frames` frames in buffers of `chunk` (or of the step's own
// length), then (if set) change the delay.
struct Step {
  std::uint64_t frames;
  std::int64_t new_delay;  // -1: leave the delay alone
  std::size_t chunk = 0;   // 0: the case's
};

struct DelayCase {
  std::string name;
  std::uint64_t delay;
  std::size_t chunk;
  std::vector<Step> steps;
};

// Checks every output sample against its frame number: output index i of a buffer fed at
// position P with delay D carries input frame P - D + i, silence for negative positions and
// for the positions a growth of the delay filled with silence.
void run_delay_case(const DelayCase& test) {
  constexpr std::size_t kChannels = 2;
  Censor censor(kChannels, test.delay, 48000, false, 0);
  std::vector<std::pair<std::int64_t, std::int64_t>> silent;  // [from, to) output positions
  for (const Step& step : test.steps) {
    std::uint64_t left = step.frames;
    while (left > 0) {
      const std::size_t chunk = step.chunk != 0 ? step.chunk : test.chunk;
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk));
      Buffer buffer(kChannels, n);
      const std::uint64_t p = censor.position();
      fill_coded(buffer, p);
      EXPECT_EQ(censor.process(buffer.planes()), 0u);
      const auto out0 = static_cast<std::int64_t>(p) - static_cast<std::int64_t>(censor.delay());
      for (std::size_t c = 0; c < kChannels; ++c) {
        for (std::size_t i = 0; i < n; ++i) {
          const std::int64_t pos = out0 + static_cast<std::int64_t>(i);
          bool is_silent = pos < 0;
          for (auto [from, to] : silent) is_silent = is_silent || (pos >= from && pos < to);
          const float expected = is_silent ? 0.0f : code(c, static_cast<std::uint64_t>(pos));
          ASSERT_EQ(buffer[c][i], expected)
              << "channel " << c << " output position " << pos << " at input " << p + i;
        }
      }
      EXPECT_EQ(censor.position(), p + n);
      left -= n;
    }
    if (step.new_delay >= 0) {
      const auto old_delay = static_cast<std::int64_t>(censor.delay());
      const auto p = static_cast<std::int64_t>(censor.position());
      const std::uint64_t floor = std::max<std::int64_t>(
          static_cast<std::int64_t>(censor.emitted()), std::max<std::int64_t>(p - old_delay, 0));
      censor.set_delay(static_cast<std::uint64_t>(step.new_delay));
      if (step.new_delay > old_delay) silent.emplace_back(p - step.new_delay, p - old_delay);
      EXPECT_EQ(censor.delay(), static_cast<std::uint64_t>(step.new_delay));
      EXPECT_EQ(censor.emitted(),
                std::max<std::int64_t>(static_cast<std::int64_t>(floor),
                                       std::max<std::int64_t>(p - step.new_delay, 0)));
    }
  }
}

TEST(CensorDelay, OutputsCarryTheirInputFrameNumbers) {
  const std::vector<DelayCase> cases = {
      {"silence first, then the input", 1000, 256, {{5000, -1}}},
      {"buffers longer than the delay", 100, 1024, {{6000, -1}}},
      {"no delay passes audio through", 0, 333, {{2000, -1}}},
      {"grow then shrink", 1000, 256, {{3000, 1500}, {4000, 400}, {3000, -1}}},
      {"from no delay and back", 0, 128, {{1000, 700}, {2000, 0}, {1000, -1}}},
      {"grow past the buffer length", 100, 1024, {{2048, 3000}, {5000, 50}, {3000, -1}}},
      {"shrink while the first silence plays", 2000, 300, {{500, 1000}, {3000, 2500}, {3000, -1}}},
      {"unchanged delay", 700, 500, {{2000, 700}, {2000, -1}}},
      {"odd buffer lengths", 997, 61, {{3000, 998}, {3000, 996}, {3000, -1}}},
      {"longer buffers arrive",
       1500,
       100,
       {{1050, -1},
        {3000, -1, 700},
        {3000, 1800, 333},
        {5000, -1, 2500},
        {3000, 200, 64},
        {3000, -1, 4096}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    run_delay_case(test);
  }
}

// The silence a growth inserts lies below emitted: an interval covering everything beeps
// every other frame but leaves exactly those frames silent.
TEST(CensorDelay, InsertedSilenceIsNeverCensored) {
  constexpr std::uint32_t kRate = 48000;
  Censor censor(1, 1000, kRate, false, 0);
  censor.add_interval(0, 1'000'000);
  std::vector<float> out;
  auto feed = [&](std::uint64_t frames) {
    Buffer buffer(1, static_cast<std::size_t>(frames));  // zero input: output is the beep alone
    censor.process(buffer.planes());
    out.insert(out.end(), buffer[0].begin(), buffer[0].end());
  };
  feed(4096);
  censor.set_delay(1600);  // 600 more frames of silence after output position 3095
  feed(4096);

  std::uint64_t pos = 0;  // output position of the next non-silent frame
  const std::uint64_t ramp = censor.schedule().ramp();
  for (std::size_t k = 0; k < out.size(); ++k) {
    const bool silent = k < 1000 || (k >= 4096 && k < 4096 + 600);
    if (silent) {
      ASSERT_EQ(out[k], 0.0f) << "output index " << k;
      continue;
    }
    const float e = testing::expected_envelope(pos, 0, 1'000'000, ramp);
    ASSERT_EQ(out[k], testing::expected_beep(0.0f, e, testing::expected_tone(pos, kRate)))
        << "output index " << k << " position " << pos;
    ++pos;
  }
}

TEST(CensorDelay, RebuiltEngineStartsWithUncensoredSilence) {
  constexpr std::uint64_t kOrigin = 1'234'567;
  constexpr std::uint64_t kDelay = 2000;
  constexpr std::uint32_t kRate = 48000;
  Censor censor(2, kDelay, kRate, false, kOrigin);
  EXPECT_EQ(censor.position(), kOrigin);
  EXPECT_EQ(censor.emitted(), kOrigin);
  censor.add_interval(0, kOrigin + 100'000);  // clipped to the first frame to come out
  ASSERT_EQ(censor.schedule().intervals().size(), 1u);
  EXPECT_EQ(censor.schedule().intervals()[0].start, kOrigin);
  censor.hold = kOrigin + 1000;

  Buffer buffer(2, 1024);
  std::uint64_t faded = 0;
  std::vector<float> out;
  for (int b = 0; b < 4; ++b) {
    testing::fill_constant(buffer, 0.5f);
    faded += censor.process(buffer.planes());
    for (std::size_t i = 0; i < buffer.frames(); ++i) {
      ASSERT_EQ(buffer[0][i], buffer[1][i]);
      out.push_back(buffer[0][i]);
    }
  }
  for (std::size_t k = 0; k < kDelay; ++k) ASSERT_EQ(out[k], 0.0f) << k;
  // The first input frame leaves at the origin, on the rising edge of the clipped interval.
  const float e0 = testing::expected_envelope(kOrigin, kOrigin, kOrigin + 100'000, 240);
  EXPECT_GT(e0, 0.0f);
  EXPECT_EQ(out[kDelay], testing::expected_beep(0.5f, e0, testing::expected_tone(kOrigin, kRate)));
  // 4096 fed, 2096 out of the window, of which those from hold - 240 on count.
  EXPECT_EQ(faded, kOrigin + 4096 - kDelay - (kOrigin + 1000 - 240));
}

TEST(CensorDelay, PlanesBeyondTheRingsAreLeftAlone) {
  Censor censor(2, 100, 48000, false, 0);
  Buffer buffer(3, 256);
  fill_coded(buffer, 0);
  censor.process(buffer.planes());
  for (std::size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(buffer[0][i], i < 100 ? 0.0f : code(0, i - 100));
    EXPECT_EQ(buffer[2][i], code(2, i));
  }
}

// A buffer with fewer planes than rings leaves the missing channels' rings as they are while
// the read position moves on for all of them, so a ring that missed a buffer later gives back
// its buffered frames from that much further on. Checked against a plain exchange ring.
TEST(CensorDelay, RingsWithoutAPlaneKeepTheirFramesAsTheReadPositionMoves) {
  struct ExchangeRing {
    std::vector<float> frames;
    std::size_t pos = 0;
  };
  for (const std::uint64_t delay : {100u, 37u}) {
    SCOPED_TRACE(delay);
    constexpr std::size_t kRings = 3;
    Censor censor(kRings, delay, 48000, false, 0);
    std::vector<ExchangeRing> reference(kRings, {std::vector<float>(delay, 0.0f), 0});
    // Plane counts and lengths, buffers shorter and longer than the delay.
    const std::vector<std::pair<std::size_t, std::size_t>> buffers = {
        {3, 64}, {1, 64}, {3, 64},  {2, 250}, {3, 30}, {0, 40},  {3, 90},  {1, 7}, {2, 101},
        {3, 64}, {3, 64}, {1, 100}, {3, 64},  {2, 37}, {3, 250}, {3, 250}, {3, 64}};
    for (std::size_t b = 0; b < buffers.size(); ++b) {
      const auto [planes, frames] = buffers[b];
      Buffer buffer(planes, frames);
      const std::uint64_t p = censor.position();
      fill_coded(buffer, p);
      censor.process(buffer.planes());
      // The same buffer through the reference, whose position moves only with a first plane.
      Buffer expected(planes, frames);
      fill_coded(expected, p);
      for (std::size_t c = 0; c < planes; ++c) {
        ExchangeRing& ring = reference[c];
        for (std::size_t i = 0; i < frames; ++i) {
          std::swap(expected[c][i], ring.frames[(ring.pos + i) % delay]);
        }
      }
      if (planes > 0) {
        for (ExchangeRing& ring : reference) ring.pos = (ring.pos + frames) % delay;
      }
      for (std::size_t c = 0; c < planes; ++c) {
        for (std::size_t i = 0; i < frames; ++i) {
          ASSERT_EQ(buffer[c][i], expected[c][i])
              << "buffer " << b << " channel " << c << " index " << i;
        }
      }
    }
  }
}

// Unequal planes never happen with OBS; each is exchanged over its own length and the window
// never reaches past a plane's end (the sanitizer build checks the bounds).
TEST(CensorDelay, UnequalPlaneLengthsStayInBounds) {
  Censor censor(4, 64, 48000, false, 0);
  censor.add_interval(0, 1'000'000);
  censor.hold = 150;
  for (int b = 0; b < 6; ++b) {
    Buffer buffer(std::vector<std::size_t>{100, 40, 250, 0});
    const std::uint64_t p = censor.position();
    fill_coded(buffer, p);
    censor.process(buffer.planes());
    EXPECT_EQ(censor.position(), p + 100);
  }
  Buffer empty_first(std::vector<std::size_t>{0, 50});
  const std::uint64_t p = censor.position();
  EXPECT_EQ(censor.process(empty_first.planes()), 0u);
  EXPECT_EQ(censor.position(), p);
  EXPECT_EQ(censor.process({}), 0u);
}

}  // namespace
}  // namespace hushmark::dsp
