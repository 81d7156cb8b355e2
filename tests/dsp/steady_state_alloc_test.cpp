// The censor engine and the resampler must not allocate on the audio thread once warmed up
// (the resampler only grows the caller's sample list). The executable links the allocation
// hooks, which count the test thread's allocations.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dsp/censor.hpp"
#include "dsp/resampler.hpp"
#include "tests/dsp/censor_test_support.hpp"
#include "tests/support/allocation_hooks.hpp"

namespace hushmark::dsp {
namespace {

using testing::Buffer;

TEST(CensorAllocation, SteadyStateAllocatesNothing) {
  constexpr std::uint64_t kDelay = 120'000;
  Censor censor(2, kDelay, 48000, false, 0);
  Buffer buffer(2, 1024);
  Buffer longer(2, 2048);

  // Warm up: past the first delay, with an interval and a hold in the window so both scratch
  // lists have reached the buffer length.
  censor.add_interval(0, 200'000);
  censor.hold = 5000;  // output position, reached by the 125th buffer
  for (int k = 0; k < 130; ++k) censor.process(buffer.planes());

  {
    hushmark::testing::CountAllocations count;
    std::uint64_t faded = 0;
    for (int k = 0; k < 400; ++k) {
      const std::uint64_t out = censor.position() - kDelay;
      if (k % 10 == 0) censor.add_interval(out + 500, out + 3000);  // beeps across buffers
      if (k % 7 == 0) censor.mute = !censor.mute;
      censor.hold = k % 50 < 25 ? std::optional(out + 700) : std::nullopt;  // fade down and back up
      faded += censor.process(buffer.planes());
    }
    // A burst beyond the cap, far ahead, only ever shifts within the reserved list.
    for (std::uint64_t k = 0; k < 400; ++k) {
      censor.add_interval(10'000'000 + k * 10'000, 10'000'000 + k * 10'000 + 10);
    }
    censor.set_delay(censor.delay());  // unchanged: nothing to resize
    EXPECT_EQ(count.stop(), 0u);
    EXPECT_GT(faded, 0u);
  }
  EXPECT_EQ(censor.schedule().intervals().size(), Schedule::kMaxIntervals);

  {
    hushmark::testing::CountAllocations count;
    censor.process(longer.planes());
    EXPECT_GT(count.stop(), 0u) << "a longer buffer grows the scratch lists";
  }
  {
    hushmark::testing::CountAllocations count;
    censor.process(longer.planes());
    censor.process(buffer.planes());
    EXPECT_EQ(count.stop(), 0u);
  }
  {
    hushmark::testing::CountAllocations count;
    censor.set_delay(4 * kDelay);
    EXPECT_GT(count.stop(), 0u) << "growing the delay grows the rings";
  }
  {
    hushmark::testing::CountAllocations count;
    for (int k = 0; k < 10; ++k) censor.process(buffer.planes());
    EXPECT_EQ(count.stop(), 0u);
  }
}

TEST(ResamplerAllocation, ProcessingAllocatesNothingOnceBuilt) {
  for (const std::uint32_t rate : {48000u, 44100u, 96000u}) {
    SCOPED_TRACE(rate);
    auto resampler = Resampler::create(rate);
    ASSERT_TRUE(resampler.has_value());
    std::vector<float> left(1024), right(1024);
    for (std::size_t i = 0; i < left.size(); ++i) {
      left[i] = static_cast<float>(i % 200) / 200.0f - 0.5f;
      right[i] = -0.25f * left[i];
    }
    const std::vector<std::span<const float>> planes{left, right};
    std::vector<std::int16_t> out;
    out.reserve(std::size_t{1} << 20);  // the caller's list: its growth is the caller's
    {
      hushmark::testing::CountAllocations count;
      for (int k = 0; k < 300; ++k) {
        ASSERT_TRUE(resampler->process(planes, out).has_value());
      }
      EXPECT_EQ(count.stop(), 0u);
    }
    EXPECT_EQ(out.size(), resampler->produced());
    EXPECT_GT(resampler->produced(), 0u);
  }
}

}  // namespace
}  // namespace hushmark::dsp
