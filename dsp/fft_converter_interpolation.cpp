// The converter's interpolating form: the block is low-passed at the input rate through a
// quick transform, and each output sample is interpolated at its instant from the filtered
// frames around it with a short Kaiser-windowed sinc. The filter's centre plus the
// interpolation's reach fit within the latency, so a block's output is final once the block
// is complete, exactly as in the folding form.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>

#include "dsp/fft_converter.hpp"
#include "dsp/fft_converter_kernels.hpp"

namespace hushmark::dsp {
namespace {

constexpr auto kTaps = static_cast<std::int64_t>(FftConverter::kInterpolationTaps);
constexpr std::int64_t kHalf = kTaps / 2;

// The window: side lobes near -150 dB. Over 16 frames its transition spans 0.618 of the
// input rate, centred on the input Nyquist frequency.
constexpr double kBeta = 15.6;
constexpr double kTransition = 0.618;

// More output samples per block than this would make the weight table large (16 floats each).
constexpr std::uint64_t kMaxOutputPerBlock = 1024;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

double windowed_sinc(double x) {
  const double r = x / static_cast<double>(kHalf);
  if (std::abs(r) >= 1.0) {
    return 0.0;
  }
  const double window =
      std::cyl_bessel_i(0.0, kBeta * std::sqrt(1.0 - r * r)) / std::cyl_bessel_i(0.0, kBeta);
  const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
  return sinc * window;
}

}  // namespace

std::optional<std::size_t> FftConverter::plan_interpolation(std::uint32_t input_rate,
                                                            std::uint32_t output_rate,
                                                            std::uint64_t unit_in,
                                                            std::uint64_t unit_out) {
  // The window's flat band must hold the output band, and its stop band everything that would
  // fold into it: only for input rates above about 2.6 times the output rate.
  if (block_out_ > kMaxOutputPerBlock ||
      static_cast<double>(input_rate) * (1.0 - kTransition) < static_cast<double>(output_rate)) {
    return std::nullopt;
  }
  const auto latency = static_cast<std::int64_t>(block_out_ / 2);
  const auto in = static_cast<std::int64_t>(unit_in);
  const auto out = static_cast<std::int64_t>(unit_out);
  const auto block_in = static_cast<std::int64_t>(block_in_);
  // Output sample q of a block lies (q - latency) * unit_in / unit_out + delay frames after the
  // block's first frame in the filtered signal, whose filter has its centre `delay` frames late.
  const auto frame_before = [&](std::int64_t q, std::int64_t delay) {
    return floor_div((q - latency) * in + delay * out, out);
  };
  // The longest filter whose centre leaves room for the last output sample's interpolation
  // within the block.
  std::int64_t delay = (latency + 1) * in / out + 1;
  while (delay > 0 &&
         frame_before(static_cast<std::int64_t>(block_out_) - 1, delay) + kHalf > block_in - 1) {
    --delay;
  }
  // About six transition widths, as the folding form wants; more than four times that buys
  // nothing but longer transforms.
  const double transition = std::min(input_rate, output_rate) / 16.0;
  const auto wanted = static_cast<std::int64_t>(std::ceil(6.0 * input_rate / transition)) + 1;
  delay = std::min(delay, 2 * wanted);
  if (2 * delay + 1 < wanted) {
    return std::nullopt;
  }

  history_ =
      static_cast<std::size_t>(std::max<std::int64_t>(0, kHalf - 1 - frame_before(0, delay)));
  interpolation_first_.resize(block_out_);
  interpolation_weights_.resize(block_out_ * kInterpolationTaps);
  for (std::size_t q = 0; q < block_out_; ++q) {
    const std::int64_t numerator = (static_cast<std::int64_t>(q) - latency) * in + delay * out;
    const std::int64_t before = floor_div(numerator, out);
    const double fraction =
        static_cast<double>(numerator - before * out) / static_cast<double>(out);
    interpolation_first_[q] =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(history_) + before - (kHalf - 1));
    double weights[kInterpolationTaps];
    for (std::int64_t i = 0; i < kTaps; ++i) {
      weights[i] = windowed_sinc(fraction + static_cast<double>(kHalf - 1 - i));
    }
    // Unit gain at DC for every instant.
    const double sum = std::accumulate(weights, weights + kTaps, 0.0);
    for (std::int64_t i = 0; i < kTaps; ++i) {
      interpolation_weights_[q * kInterpolationTaps + static_cast<std::size_t>(i)] =
          static_cast<float>(weights[i] / sum);
    }
  }
  return static_cast<std::size_t>(2 * delay + 1);
}

double FftConverter::place_on_history() {
  // The filtered block goes in after the kept history; its instants are not shifted.
  offset_ = history_;
  return 0.0;
}

void FftConverter::interpolate(float* out) const {
  converter_kernels::interpolate(isa_, pending_.data(), interpolation_first_.data(),
                                 interpolation_weights_.data(), block_out_, out);
}

}  // namespace hushmark::dsp
