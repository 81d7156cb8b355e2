// The resampler's output as a stream: where an input frame comes out (the reported latency is
// the true delay) and independence from how the input is cut into buffers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <span>
#include <vector>

#include "dsp/resampler.hpp"

namespace hushmark::dsp {
namespace {

using Planes = std::vector<std::span<const float>>;

std::vector<std::int16_t> run(std::uint32_t rate, const std::vector<float>& mono,
                              std::size_t buffer_frames) {
  auto resampler = Resampler::create(rate);
  EXPECT_TRUE(resampler.has_value());
  std::vector<std::int16_t> out;
  for (std::size_t pos = 0; pos < mono.size(); pos += buffer_frames) {
    const std::span<const float> piece =
        std::span(mono).subspan(pos, std::min(buffer_frames, mono.size() - pos));
    EXPECT_TRUE(resampler->process(Planes{piece}, out).has_value());
  }
  EXPECT_EQ(out.size(), resampler->produced());
  return out;
}

std::size_t peak_index(const std::vector<std::int16_t>& out) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < out.size(); ++i) {
    if (std::abs(out[i]) > std::abs(out[best])) {
      best = i;
    }
  }
  return best;
}

// A click at input frame f peaks at 16 kHz sample f * 16000 / rate + latency, wherever the
// click falls inside a block and whatever the rate ratio.
TEST(ResamplerStream, ClickComesOutAfterExactlyTheLatency) {
  // Beside the common rates: one that shares only 1 with 16000 (a block is a whole second,
  // 16000 samples) and one whose block output is odd (11 samples, latency 5).
  for (const std::uint32_t rate :
       {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u, 88200u, 96000u, 44101u, 384000u}) {
    auto probe = Resampler::create(rate);
    ASSERT_TRUE(probe.has_value());
    const double latency = static_cast<double>(probe->latency());
    const std::size_t block = probe->converter().block_input();
    for (const std::size_t frame : {std::size_t{3} * block, 5 * block + 1, 7 * block + block / 2,
                                    9 * block - 1, std::size_t{12345}}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, click at frame " << frame);
      // Long enough for the block holding the click's output to complete.
      const std::size_t tail =
          (probe->latency() + 2 * probe->converter().block_output()) * rate / 16000 + rate / 10;
      std::vector<float> input(frame + tail, 0.0f);
      input[frame] = 1.0f;
      const std::vector<std::int16_t> out = run(rate, input, 1024);
      const double expected = static_cast<double>(frame) * 16000.0 / rate + latency;
      const std::size_t peak = peak_index(out);
      EXPECT_GT(std::abs(out[peak]), 300);  // the rest of the stream is silent
      EXPECT_LE(std::abs(static_cast<double>(peak) - expected), 1.0)
          << "peak at " << peak << ", expected " << expected;
    }
  }
}

// The filter is linear phase about its centre: the response around the peak is symmetric,
// which a wrongly centred filter or a one-sided kernel would not be.
TEST(ResamplerStream, ClickResponseIsSymmetricAboutTheLatency) {
  for (const std::uint32_t rate : {48000u, 96000u}) {
    SCOPED_TRACE(rate);
    auto probe = Resampler::create(rate);
    ASSERT_TRUE(probe.has_value());
    const std::size_t frame = 40 * (rate / 16000) * 50;  // on an output instant
    std::vector<float> input(frame + rate / 5, 0.0f);
    input[frame] = 1.0f;
    const std::vector<std::int16_t> out = run(rate, input, 1024);
    const std::size_t centre = frame * 16000 / rate + probe->latency();
    ASSERT_EQ(peak_index(out), centre);
    for (std::size_t d = 1; d <= probe->latency(); ++d) {
      ASSERT_LE(std::abs(out[centre - d] - out[centre + d]), 1) << d;
    }
  }
}

// How the input is cut into buffers changes nothing: one buffer, the OBS size and random sizes
// give the same samples.
TEST(ResamplerStream, BufferBoundariesDoNotMatter) {
  for (const std::uint32_t rate : {22050u, 44100u, 48000u, 96000u}) {
    SCOPED_TRACE(rate);
    std::mt19937 rng(rate);
    std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
    std::vector<float> input(rate * 2);
    for (float& v : input) {
      v = noise(rng);
    }
    const std::vector<std::int16_t> whole = run(rate, input, input.size());
    // Whole chunks only, and of those whole blocks only: the rest waits inside.
    auto probe = Resampler::create(rate);
    ASSERT_TRUE(probe.has_value());
    const std::size_t chunked = input.size() / probe->chunk() * probe->chunk();
    EXPECT_EQ(whole.size(),
              chunked / probe->converter().block_input() * probe->converter().block_output());
    EXPECT_EQ(run(rate, input, 1024), whole);
    EXPECT_EQ(run(rate, input, 1), whole);

    auto resampler = Resampler::create(rate);
    ASSERT_TRUE(resampler.has_value());
    std::vector<std::int16_t> pieces;
    std::uniform_int_distribution<std::size_t> length(0, 2500);
    for (std::size_t pos = 0; pos < input.size();) {
      const std::size_t n = std::min(length(rng), input.size() - pos);
      const std::span<const float> piece = std::span(input).subspan(pos, n);
      ASSERT_TRUE(resampler->process(Planes{piece}, pieces).has_value());
      pos += n;
    }
    EXPECT_EQ(pieces, whole);
  }
}

// At equal rates nothing is filtered away: the stream is the input delayed by the latency.
TEST(ResamplerStream, SixteenKilohertzIsAPureDelay) {
  std::mt19937 rng(16);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::vector<float> input(16000);
  for (float& v : input) {
    v = noise(rng);
  }
  const std::vector<std::int16_t> out = run(16000, input, 1024);
  ASSERT_EQ(out.size(), input.size());
  for (std::size_t i = 0; i < 80; ++i) {
    ASSERT_EQ(out[i], 0) << i;
  }
  for (std::size_t i = 80; i < out.size(); ++i) {
    // The transforms round a little; allow one step either side of the direct conversion.
    ASSERT_LE(std::abs(out[i] - to_pcm16(input[i - 80])), 1) << i;
  }
}

}  // namespace
}  // namespace hushmark::dsp
