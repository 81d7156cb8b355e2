// The resampler's configuration, chunking, mono mix, 16-bit conversion and error texts.

#include "dsp/resampler.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace hushmark::dsp {
namespace {

using Planes = std::vector<std::span<const float>>;

// ASSERT_TRUE needs a function returning void, so a failure is only recorded here. The result is
// moved out because a Resampler can't be copied.
Resampler make(std::uint32_t rate) {
  auto resampler = Resampler::create(rate);
  EXPECT_TRUE(resampler.has_value()) << rate;
  return std::move(*resampler);
}

// Returns just the samples this call completed; frames short of a chunk stay in the resampler and
// count towards the next call.
std::vector<std::int16_t> feed(Resampler& resampler, const std::vector<float>& mono) {
  std::vector<std::int16_t> out;
  const Planes planes{mono};
  EXPECT_TRUE(resampler.process(planes, out).has_value());
  return out;
}

TEST(ResamplerCreate, RefusesRatesWithoutAWholeChunk) {
  const auto zero = Resampler::create(0);
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error(),
            "Input and output sample rates must both be > 0. Provided input: 0, provided output: "
            "16000");
  // The chunk is a hundredth of the rate, rounded down: 99 / 100 gives 0 frames, while 100 gives
  // the smallest chunk that works, 1.
  const auto low = Resampler::create(99);
  ASSERT_FALSE(low.has_value());
  EXPECT_EQ(low.error(), "Invalid chunk_size provided: 0. chunk_size must be >= 1");

  Resampler lowest = make(100);
  EXPECT_EQ(lowest.chunk(), 1u);
  EXPECT_EQ(lowest.latency(), 80u);
  // Every single frame is a chunk, and 100 Hz spans 160 output samples per frame.
  EXPECT_EQ(feed(lowest, {0.25f}).size(), 160u);
  EXPECT_EQ(lowest.produced(), 160u);
}

// Expected sizes for one input rate. The chunk and the transform block are separate: 22050 Hz
// takes in 220 frames at a time but converts blocks of 441, and 96000 Hz takes in 960 and converts
// blocks of 324.
struct ConfigRow {
  std::uint32_t rate;
  std::uint64_t chunk;
  std::size_t fft_in;   // transform input length, frames
  std::size_t fft_out;  // transform output length, samples
  std::uint64_t latency;
};

class ResamplerConfiguration : public ::testing::TestWithParam<ConfigRow> {};

TEST_P(ResamplerConfiguration, ForACommonRate) {
  const ConfigRow& row = GetParam();
  const Resampler resampler = make(row.rate);
  EXPECT_EQ(resampler.input_rate(), row.rate);
  EXPECT_EQ(resampler.chunk(), row.chunk);
  EXPECT_EQ(resampler.converter().block_input(), row.fft_in);
  EXPECT_EQ(resampler.converter().block_output(), row.fft_out);
  EXPECT_EQ(resampler.latency(), row.latency);
  EXPECT_EQ(resampler.produced(), 0u);
}

// In each row fft_in / fft_out equals rate / 16000, as in 324 / 54 = 6 for 96000 Hz, and the
// latency is half of fft_out, 27 samples there. A change to one column has to keep both relations.
INSTANTIATE_TEST_SUITE_P(
    Rates, ResamplerConfiguration,
    ::testing::Values(ConfigRow{16000, 160, 160, 160, 80}, ConfigRow{22050, 220, 441, 320, 160},
                      ConfigRow{32000, 320, 320, 160, 80}, ConfigRow{44100, 441, 441, 160, 80},
                      ConfigRow{48000, 480, 480, 160, 80}, ConfigRow{88200, 882, 441, 80, 40},
                      ConfigRow{96000, 960, 324, 54, 27}),
    [](const auto& param_info) { return "Rate" + std::to_string(param_info.param.rate); });

TEST(ResamplerProcess, CompletesAChunkOnlyWithItsLastFrame) {
  Resampler resampler = make(48000);
  EXPECT_TRUE(feed(resampler, std::vector<float>(479, 0.1f)).empty());
  EXPECT_EQ(resampler.produced(), 0u);
  EXPECT_EQ(feed(resampler, {0.1f}).size(), 160u);
  EXPECT_EQ(resampler.produced(), 160u);
}

// Each buffer is two chunks and 64 frames. The leftovers add up to 448 after seven buffers, so the
// eighth completes a third chunk: 448 + 1024 = 3 * 480 + 32.
TEST(ResamplerProcess, ObsBuffersAt48kYieldTwoOrThreeChunks) {
  Resampler resampler = make(48000);
  const std::vector<float> buffer(1024, 0.0f);
  std::uint64_t total = 0;
  for (int i = 0; i < 50; ++i) {
    const std::size_t n = feed(resampler, buffer).size();
    EXPECT_TRUE(n == 320 || n == 480) << n;
    total += n;
  }
  EXPECT_EQ(total, resampler.produced());
  // Evaluated from left to right in whole numbers: 51200 / 480 gives 106 chunks, then 106 * 160 =
  // 16960 samples. The last 320 frames are still waiting for their chunk.
  EXPECT_EQ(total, 50u * 1024u / 480u * 160u);
}

TEST(ResamplerProcess, NoPlanesOrEmptyPlanesDoNothing) {
  Resampler resampler = make(48000);
  std::vector<std::int16_t> out{7};
  EXPECT_TRUE(resampler.process(Planes{}, out).has_value());
  const std::vector<float> empty;
  const std::vector<float> full(480, 0.5f);
  // The first plane decides the length: an empty first plane means no frames at all.
  EXPECT_TRUE(resampler.process(Planes{empty, full}, out).has_value());
  EXPECT_EQ(out, std::vector<std::int16_t>{7});
  EXPECT_EQ(resampler.produced(), 0u);
}

TEST(ResamplerProcess, ShortPlaneIsRefusedBeforeAnythingIsConsumed) {
  Resampler resampler = make(48000);
  const std::vector<float> full(480, 0.5f);
  const std::vector<float> short_plane(100, 0.5f);
  std::vector<std::int16_t> out;
  const auto result = resampler.process(Planes{full, short_plane}, out);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ResamplerError::Kind::Buffer);
  EXPECT_EQ(to_string(result.error()),
            "resampler buffer: channel 1 holds 100 frames, channel 0 holds 480");
  EXPECT_TRUE(out.empty());
  // Nothing was taken in: a whole chunk is still needed.
  EXPECT_TRUE(feed(resampler, std::vector<float>(479, 0.0f)).empty());
  EXPECT_EQ(feed(resampler, {0.0f}).size(), 160u);
}

TEST(ResamplerError, DisplayTexts) {
  const ResamplerError resample{ResamplerError::Kind::Resample, "bad chunk"};
  const ResamplerError buffer{ResamplerError::Kind::Buffer, "bad planes"};
  EXPECT_EQ(to_string(resample), "resampler: bad chunk");
  EXPECT_EQ(to_string(buffer), "resampler buffer: bad planes");
  // The formatter gives the same text, so a log line can take the error itself.
  EXPECT_EQ(fmt::format("stopped: {}", resample), "stopped: resampler: bad chunk");
  // The width is a minimum: the text has 28 characters, so a width of 20 neither pads nor cuts it.
  // The 12 characters of the next case get two spaces in front to reach 14.
  EXPECT_EQ(fmt::format("[{:>20}]", buffer), "[resampler buffer: bad planes]");
  EXPECT_EQ(fmt::format("[{:>14}]", ResamplerError{ResamplerError::Kind::Resample, "x"}),
            "[  resampler: x]");
}

TEST(ResamplerProcess, ProducedCountsEverySampleOverRandomCallSizes) {
  for (const std::uint32_t rate : {22050u, 44100u, 48000u, 96000u}) {
    SCOPED_TRACE(rate);
    Resampler resampler = make(rate);
    std::mt19937 rng(rate);
    std::uniform_int_distribution<std::size_t> length(0, 3000);
    std::uint64_t appended = 0;
    std::uint64_t frames = 0;
    for (int call = 0; call < 300; ++call) {
      std::vector<std::int16_t> out{1, 2, 3};  // appended to, never cleared
      const std::vector<float> buffer(length(rng), 0.25f);
      const Planes planes{buffer, buffer};
      const std::size_t bound = resampler.max_appended(buffer.size());
      ASSERT_TRUE(resampler.process(planes, out).has_value());
      EXPECT_LE(out.size() - 3, bound);
      appended += out.size() - 3;
      frames += buffer.size();
      EXPECT_EQ(resampler.produced(), appended);
    }
    // The total follows 16000 / rate: every completed block counts, only a partial one is
    // still inside the converter.
    const std::uint64_t block_in = resampler.converter().block_input();
    const std::uint64_t block_out = resampler.converter().block_output();
    // Both divisions round down, and in this order. At 96000 Hz, 1000 frames make one chunk of
    // 960, which holds two blocks of 324 and so gives 108 samples; 312 frames wait in the
    // converter and 40 for their chunk.
    const std::uint64_t chunks_frames = frames / resampler.chunk() * resampler.chunk();
    EXPECT_EQ(appended, chunks_frames / block_in * block_out);
  }
}

struct Pcm16Case {
  float in;
  std::int16_t out;
};

// The scale is 32767 after clamping to [-1, 1], so the lowest result is -32767 and the range is
// the same on both sides. NaN needs its own result, as converting it to an integer is undefined.
TEST(ToPcm16, ClampsScalesAndTruncates) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::array<Pcm16Case, 14> cases{{
      {1.0f, 32767},
      {1.5f, 32767},
      {inf, 32767},
      {-1.0f, -32767},
      {-1.0001f, -32767},
      {-inf, -32767},
      {0.5f, 16383},    // 16383.5 truncated
      {-0.5f, -16383},  // towards zero, not down
      {0.0f, 0},
      {-0.0f, 0},
      {2.0e-5f, 0},  // 0.65 of a step
      {3.1e-5f, 1},  // 1.016 steps
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {-std::numeric_limits<float>::quiet_NaN(), 0},
  }};
  for (const Pcm16Case& c : cases) {
    EXPECT_EQ(to_pcm16(c.in), c.out) << c.in;
  }
}

// After the filter has settled on a constant input, every sample is the constant's
// conversion: the filter has unit gain at DC.
TEST(ResamplerProcess, SettledDcComesOutConverted) {
  // Products such as 16383.5 and -8191.75 lie at least a quarter step from a whole number, so the
  // small rounding of the transforms can't tip the truncated result.
  const std::array<Pcm16Case, 5> cases{{
      {2.0f, 32767},
      {-2.0f, -32767},
      {0.5f, 16383},
      {-0.25f, -8191},  // -8191.75 truncated
      {std::numeric_limits<float>::quiet_NaN(), 0},
  }};
  for (const std::uint32_t rate : {44100u, 48000u}) {
    for (const Pcm16Case& c : cases) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, dc " << c.in);
      Resampler resampler = make(rate);
      const std::vector<std::int16_t> out = feed(resampler, std::vector<float>(rate / 5, c.in));
      ASSERT_GT(out.size(), 2000u);
      // Both rates give 3200 samples, such as 9600 / 480 * 160, and the first 1000 are left out
      // while the filter settles. The length check above keeps this loop from passing with nothing
      // to compare.
      for (std::size_t i = 1000; i < out.size(); ++i) {
        ASSERT_EQ(out[i], c.out) << i;
      }
    }
  }
}

TEST(ResamplerProcess, RecoversAfterNotANumberInput) {
  Resampler resampler = make(48000);
  std::vector<float> input(48000, 0.5f);
  input[10000] = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::int16_t> out = feed(resampler, input);
  ASSERT_EQ(out.size(), 16000u);
  // Frame 10000 lies in block 20, whose samples are 3200 to 3359, but sample 3413 belongs to the
  // next one: the bad value passes on through what the converter carries between blocks.
  EXPECT_EQ(out[10000 / 3 + 80], 0);  // the samples the bad frame reaches are zeroed
  for (std::size_t i = 6000; i < out.size(); ++i) {
    ASSERT_EQ(out[i], 16383) << i;
  }
}

// The mix is computed exactly as -0.0 + plane 0 + plane 1 + ... divided by the plane count;
// the stream of a multi-plane buffer equals that of the reference mix fed as one plane.
TEST(ResamplerProcess, MixesPlanesInOrderFromNegativeZero) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  for (const std::size_t channels : {2u, 3u, 6u}) {
    SCOPED_TRACE(channels);
    std::vector<std::vector<float>> planes(channels, std::vector<float>(9600));
    for (auto& plane : planes) {
      for (float& v : plane) {
        v = sample(rng);
      }
    }
    std::vector<float> reference(9600);
    for (std::size_t i = 0; i < reference.size(); ++i) {
      // Starting from -0.0 keeps the sign of a zero sample, where +0.0 would turn -0.0 into +0.0.
      float sum = -0.0f;
      for (const auto& plane : planes) {
        sum += plane[i];
      }
      // A division, since multiplying by 1 / 3 or 1 / 6 rounds twice and could differ in the last
      // bit, while the streams are compared for equality below.
      reference[i] = sum / static_cast<float>(channels);
    }
    Resampler mixed = make(48000);
    Resampler mono = make(48000);
    std::vector<std::int16_t> out;
    ASSERT_TRUE(mixed.process(Planes(planes.begin(), planes.end()), out).has_value());
    EXPECT_EQ(out, feed(mono, reference));
    EXPECT_EQ(out.size(), 3200u);
  }
}

TEST(ResamplerProcess, OppositePlanesCancel) {
  std::vector<float> left(4800);
  std::vector<float> right(4800);
  for (std::size_t i = 0; i < left.size(); ++i) {
    left[i] = 0.8f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    // The exact negative makes each sum exactly zero, so the output must be plain zeros with no
    // rounding left over.
    right[i] = -left[i];
  }
  Resampler resampler = make(48000);
  std::vector<std::int16_t> out;
  ASSERT_TRUE(resampler.process(Planes{left, right}, out).has_value());
  EXPECT_EQ(out, std::vector<std::int16_t>(1600, 0));
}

// make hands its result out by moving, so the move must stay available; being noexcept also lets a
// std::vector move resamplers when it grows.
static_assert(!std::is_copy_constructible_v<Resampler>);
static_assert(std::is_nothrow_move_constructible_v<Resampler>);

// Filters are created and destroyed on several OBS threads at once; the transform planning
// behind each resampler must not interfere with another's.
TEST(ResamplerCreate, ConcurrentBuildsGiveIdenticalResamplers) {
  std::vector<float> input(9600, 0.0f);
  input[1234] = 1.0f;
  input[5000] = -0.5f;
  std::vector<std::vector<std::int16_t>> reference;
  const std::array<std::uint32_t, 4> rates{44100, 48000, 22050, 96000};
  for (const std::uint32_t rate : rates) {
    Resampler resampler = make(rate);
    reference.push_back(feed(resampler, input));
  }
  std::vector<std::thread> threads;
  // One counter per thread, so the counts need no lock; they are read after the joins.
  std::array<int, 8> mismatches{};
  for (std::size_t t = 0; t < mismatches.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        // With eight threads and four rates, t = 1 and t = 5 both begin with 48000 Hz while their
        // neighbours take other rates, so equal and different transforms can be planned side by
        // side.
        const std::size_t which = (t + static_cast<std::size_t>(round)) % rates.size();
        auto resampler = Resampler::create(rates[which]);
        std::vector<std::int16_t> out;
        const Planes planes{input};
        // The order matters: the checks stop at a failed create, and process has to fill out
        // before it is compared.
        if (!resampler || !resampler->process(planes, out) || out != reference[which]) {
          ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // The extra parentheses keep the macro from splitting its argument at the comma in
  // std::array<int, 8>.
  EXPECT_EQ(mismatches, (std::array<int, 8>{}));
}

TEST(FftConverter, RefusesWrongSizes) {
  auto converter = FftConverter::create(48000, 16000, 480, 1);
  ASSERT_TRUE(converter.has_value());
  std::vector<float> input(480);
  std::vector<float> output(converter->max_output());
  const auto short_input = converter->process(std::span(input).first(479), output);
  ASSERT_FALSE(short_input.has_value());
  EXPECT_EQ(short_input.error(), "Wrong number of input frames: expected 480, got 479");
  const auto short_output = converter->process(input, std::span(output).first(159));
  ASSERT_FALSE(short_output.has_value());
  EXPECT_EQ(short_output.error(), "Output buffer too short: needs 160 samples, holds 159");
  // After two refusals the converter still takes a proper block, so a size error does not spoil
  // it.
  EXPECT_EQ(*converter->process(input, output), 160u);
}

TEST(FftConverter, RefusesTransformsItCannotHold) {
  // 2^24 + 1 shares no factor with 16000, so one block would span a whole second.
  const auto huge = FftConverter::create(16777217, 16000, 167772, 655);
  ASSERT_FALSE(huge.has_value());
  // The length in the message is twice the block: 2 * 16777217 = 33554434. The pair is refused by
  // create, before there is a converter to feed.
  EXPECT_EQ(huge.error(),
            "Unsupported rate pair 16777217 -> 16000: FFT length 33554434 is too large");
}

}  // namespace
}  // namespace hushmark::dsp
