// The converter's filtering at the float output, before the 16-bit step (which quantises at
// -90 dB and would hide these levels): flat pass band, folded-back tones rejected.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/fft_converter.hpp"
#include "dsp/resampler.hpp"

namespace hushmark::dsp {
namespace {

constexpr std::size_t kSettle = 2000;   // output samples dropped first
constexpr std::size_t kMeasure = 8192;  // output samples measured

// The 16 kHz float stream for a full-scale tone, converted as the resampler configures it.
std::vector<float> convert_tone(std::uint32_t rate, double freq) {
  auto converter = Resampler::make_converter(rate);
  EXPECT_TRUE(converter.has_value());
  std::vector<float> out;
  std::vector<float> chunk(converter->chunk());
  std::vector<float> buffer(converter->max_output());
  std::size_t frame = 0;
  while (out.size() < kSettle + kMeasure) {
    for (float& v : chunk) {
      v = static_cast<float>(
          std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(frame++) / rate));
    }
    const auto made = converter->process(chunk, buffer);
    EXPECT_TRUE(made.has_value());
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*made));
  }
  return out;
}

// Amplitude of the component at `freq`, Hann-windowed.
double amplitude_at(const std::vector<float>& out, double freq) {
  std::complex<double> acc = 0.0;
  double weight = 0.0;
  for (std::size_t i = 0; i < kMeasure; ++i) {
    const double w =
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kMeasure);
    acc += w * out[kSettle + i] *
           std::polar(1.0, -2.0 * std::numbers::pi * freq * static_cast<double>(i) / 16000.0);
    weight += w;
  }
  return 2.0 * std::abs(acc) / weight;
}

// Everything left in the output, as the amplitude of a tone with that power.
double residual_amplitude(const std::vector<float>& out) {
  double power = 0.0;
  for (std::size_t i = 0; i < kMeasure; ++i) {
    power += static_cast<double>(out[kSettle + i]) * out[kSettle + i];
  }
  return std::sqrt(2.0 * power / kMeasure);
}

double db(double x) {
  return 20.0 * std::log10(std::max(x, 1e-30));
}

TEST(FftConverterFilter, PassBandIsFlatTo7k) {
  for (const std::uint32_t rate : {22050u, 44100u, 48000u, 96000u}) {
    for (const double freq : {440.0, 3000.0, 6900.0}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, tone " << freq);
      EXPECT_NEAR(db(amplitude_at(convert_tone(rate, freq), freq)), 0.0, 0.05);
    }
  }
}

TEST(FftConverterFilter, TonesAbove8500HzAreRejectedBy90dB) {
  for (const std::uint32_t rate : {22050u, 44100u, 48000u, 96000u}) {
    for (const double freq : {8500.0, 8700.0, 12000.0, rate / 2.0 - 300.0}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, tone " << freq);
      EXPECT_LT(db(residual_amplitude(convert_tone(rate, freq))), -90.0);
    }
  }
}

// At 44.1 kHz, where the input is filtered through quick transforms and the output instants
// are interpolated, both steps together keep the stop band and the pass band's images 125 dB
// down, and the pass band within 0.01 dB.
struct DeepCase {
  double freq;
  const char* name;
};

class FftConverterAt44k : public ::testing::TestWithParam<DeepCase> {};

TEST_P(FftConverterAt44k, KeepsItsBands) {
  const double freq = GetParam().freq;
  const std::vector<float> out = convert_tone(44100, freq);
  if (freq < 8000.0) {
    EXPECT_NEAR(db(amplitude_at(out, freq)), 0.0, 0.01);
    // The tone's image at 44.1 kHz - f, which only the interpolation can let through, folds to
    // this frequency of the 16 kHz stream.
    double image = std::fmod(44100.0 - freq, 16000.0);
    if (image > 8000.0) {
      image = 16000.0 - image;
    }
    EXPECT_LT(db(amplitude_at(out, image)), -125.0) << "image at " << image << " Hz";
  } else {
    EXPECT_LT(db(residual_amplitude(out)), -125.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tones, FftConverterAt44k,
    ::testing::Values(DeepCase{100.0, "Pass100Hz"}, DeepCase{3333.0, "Pass3333Hz"},
                      DeepCase{6950.0, "Pass6950Hz"}, DeepCase{8500.0, "Stop8500Hz"},
                      DeepCase{11025.0, "Stop11025Hz"}, DeepCase{16000.0, "Stop16000Hz"},
                      DeepCase{21900.0, "Stop21900Hz"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace hushmark::dsp
