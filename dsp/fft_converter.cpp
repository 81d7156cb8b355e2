#include "dsp/fft_converter.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>

#include "dsp/lowpass_design.hpp"

namespace hushmark::dsp {
namespace {

// FFTW's planner (plan creation and destruction) is not thread-safe; filters are built and
// destroyed on several OBS threads.
std::mutex& planner_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Larger transforms only arise from rates sharing almost no factor with the output rate (a
// block then spans the whole second); they would need gigabytes.
constexpr std::size_t kMaxBlockLength = std::size_t{1} << 24;

// Input bins whose filter gain is below this (-120 dB) are left out of the output spectrum.
constexpr float kNegligibleGain = 1.0e-6f;

struct Edges {
  double pass;
  double stop;
};

// The low-pass keeps the narrower of the two bands flat to 87.5 % of its Nyquist frequency.
// Going down, the stop band starts at the output Nyquist frequency where the filter is long
// enough; a short filter (high input rates, where the block is only a few milliseconds) gets
// up to 1/16 of the output Nyquist frequency more, so that what folds back lands in the top of
// the output band rather than in the kept band, and so that it still rejects deeply.
Edges filter_edges(double input_rate, double output_rate, std::size_t taps) {
  const double input_nyquist = input_rate / 2.0;
  const double output_nyquist = output_rate / 2.0;
  if (input_rate < output_rate) {
    return {0.875 * input_nyquist, input_nyquist};
  }
  const double pass = 0.875 * output_nyquist;
  // About five "bins" of the filter length give > 100 dB with the least-squares design.
  const double wanted = 5.0 * input_rate / static_cast<double>(std::max<std::size_t>(taps - 1, 1));
  const double extra = std::clamp(wanted - (output_nyquist - pass), 0.0, output_nyquist / 16.0);
  return {pass, std::min(output_nyquist + extra, input_nyquist)};
}

}  // namespace

struct FftConverter::Fft {
  std::size_t length_in = 0;
  std::size_t length_out = 0;
  float* time_in = nullptr;
  fftwf_complex* spectrum_in = nullptr;
  fftwf_complex* spectrum_out = nullptr;
  float* time_out = nullptr;
  fftwf_plan forward = nullptr;
  fftwf_plan backward = nullptr;

  Fft() = default;
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;
  ~Fft() {
    {
      std::lock_guard lock(planner_mutex());
      if (forward != nullptr) {
        fftwf_destroy_plan(forward);
      }
      if (backward != nullptr) {
        fftwf_destroy_plan(backward);
      }
    }
    fftwf_free(time_in);
    fftwf_free(spectrum_in);
    fftwf_free(spectrum_out);
    fftwf_free(time_out);
  }

  std::complex<float>* in_bins() { return reinterpret_cast<std::complex<float>*>(spectrum_in); }
  std::complex<float>* out_bins() {
    return reinterpret_cast<std::complex<float>*>(spectrum_out);
  }
};

FftConverter::FftConverter(FftConverter&&) noexcept = default;
FftConverter& FftConverter::operator=(FftConverter&&) noexcept = default;
FftConverter::~FftConverter() = default;

std::expected<FftConverter, std::string> FftConverter::create(std::uint32_t input_rate,
                                                              std::uint32_t output_rate,
                                                              std::size_t chunk,
                                                              std::size_t sub_chunks) {
  if (input_rate == 0 || output_rate == 0) {
    return std::unexpected("Input and output sample rates must both be > 0. Provided input: " +
                           std::to_string(input_rate) +
                           ", provided output: " + std::to_string(output_rate));
  }
  if (chunk == 0) {
    return std::unexpected("Invalid chunk_size provided: " + std::to_string(chunk) +
                           ". chunk_size must be >= 1");
  }
  if (sub_chunks == 0) {
    return std::unexpected("Invalid sub_chunks provided: " + std::to_string(sub_chunks) +
                           ". sub_chunks must be >= 1");
  }

  // The smallest block that spans a whole number of samples at both rates, repeated until it
  // covers a sub-chunk.
  const std::uint64_t common = std::gcd(input_rate, output_rate);
  const std::uint64_t unit_in = input_rate / common;
  const std::uint64_t unit_out = output_rate / common;
  const std::uint64_t sub_chunk = chunk / sub_chunks;
  const std::uint64_t units = std::max<std::uint64_t>(1, (sub_chunk + unit_in - 1) / unit_in);
  if (units * unit_in > kMaxBlockLength || units * unit_out > kMaxBlockLength) {
    return std::unexpected("Unsupported rate pair " + std::to_string(input_rate) + " -> " +
                           std::to_string(output_rate) + ": FFT length " +
                           std::to_string(2 * units * unit_in) + " is too large");
  }

  FftConverter c;
  c.chunk_ = chunk;
  c.block_in_ = static_cast<std::size_t>(units * unit_in);
  c.block_out_ = static_cast<std::size_t>(units * unit_out);
  c.max_output_ = (c.block_in_ - 1 + chunk) / c.block_in_ * c.block_out_;

  auto fft = std::make_unique<Fft>();
  fft->length_in = 2 * c.block_in_;
  fft->length_out = 2 * c.block_out_;
  fft->time_in = fftwf_alloc_real(fft->length_in);
  fft->spectrum_in = fftwf_alloc_complex(c.block_in_ + 1);
  fft->spectrum_out = fftwf_alloc_complex(c.block_out_ + 1);
  fft->time_out = fftwf_alloc_real(fft->length_out);
  if (fft->time_in == nullptr || fft->spectrum_in == nullptr || fft->spectrum_out == nullptr ||
      fft->time_out == nullptr) {
    return std::unexpected("Could not allocate FFT buffers of length " +
                           std::to_string(fft->length_in));
  }
  {
    std::lock_guard lock(planner_mutex());
    fft->forward = fftwf_plan_dft_r2c_1d(static_cast<int>(fft->length_in), fft->time_in,
                                         fft->spectrum_in, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    fft->backward = fftwf_plan_dft_c2r_1d(static_cast<int>(fft->length_out), fft->spectrum_out,
                                          fft->time_out, FFTW_ESTIMATE);
  }
  if (fft->forward == nullptr || fft->backward == nullptr) {
    return std::unexpected("Could not plan FFTs of length " + std::to_string(fft->length_in) +
                           " and " + std::to_string(fft->length_out));
  }

  // The low-pass, centred on the middle of a block: block_in + 1 taps is the longest whose
  // convolution with a block still fits the padded transform.
  const std::size_t taps = c.block_in_ + 1;
  std::fill_n(fft->time_in, fft->length_in, 0.0f);
  if (input_rate == output_rate && c.block_in_ % 2 == 0) {
    fft->time_in[c.block_in_ / 2] = 1.0f;  // nothing to remove: a pure delay
  } else {
    const Edges edges = filter_edges(input_rate, output_rate, taps);
    const std::vector<double> h = design_lowpass(
        {.taps = taps, .rate = static_cast<double>(input_rate), .pass_edge = edges.pass,
         .stop_edge = edges.stop});
    std::transform(h.begin(), h.end(), fft->time_in, [](double v) { return static_cast<float>(v); });
  }
  fftwf_execute(fft->forward);

  const std::complex<float>* bins = fft->in_bins();
  std::size_t last = 0;
  for (std::size_t k = 0; k <= c.block_in_; ++k) {
    if (std::abs(bins[k]) > kNegligibleGain) {
      last = k;
    }
  }
  // The forward transform is unnormalised; so is the inverse, whose sum then evaluates the
  // block's interpolating series at the output instants.
  const float scale = 1.0f / static_cast<float>(fft->length_in);
  c.response_.resize(last + 1);
  for (std::size_t k = 0; k <= last; ++k) {
    c.response_[k] = bins[k] * scale;
  }

  // Sampling at the output rate takes input bin k to output bin k mod (2 * block_out); bins
  // past the output Nyquist bin come back mirrored (conjugated). A positive-frequency bin and
  // its negative twin landing on a self-conjugate output bin (DC or Nyquist) add their real
  // parts twice; the input Nyquist bin is its own twin.
  const std::size_t period = 2 * c.block_out_;
  c.direct_ = std::min({last + 1, c.block_out_, c.block_in_});
  for (std::size_t k = c.direct_; k <= last; ++k) {
    const std::size_t q = k % period;
    const std::size_t bin = q <= c.block_out_ ? q : period - q;
    const bool self_conjugate_target = bin == 0 || bin == c.block_out_;
    Fold::Mode mode;
    if (k == c.block_in_) {
      mode = self_conjugate_target ? Fold::Mode::AddReal : Fold::Mode::AddHalf;
    } else if (self_conjugate_target) {
      mode = Fold::Mode::AddRealTwice;
    } else {
      mode = q <= c.block_out_ ? Fold::Mode::Add : Fold::Mode::AddConjugate;
    }
    c.folds_.push_back({static_cast<std::uint32_t>(bin), mode});
  }

  std::fill_n(fft->time_in, fft->length_in, 0.0f);
  c.overlap_.assign(c.block_out_, 0.0f);
  c.fft_ = std::move(fft);
  return c;
}

std::expected<std::size_t, std::string> FftConverter::process(std::span<const float> input,
                                                              std::span<float> output) {
  if (input.size() != chunk_) {
    return std::unexpected("Wrong number of input frames: expected " + std::to_string(chunk_) +
                           ", got " + std::to_string(input.size()));
  }
  if (output.size() < max_output_) {
    return std::unexpected("Output buffer too short: needs " + std::to_string(max_output_) +
                           " samples, holds " + std::to_string(output.size()));
  }
  std::size_t written = 0;
  std::size_t used = 0;
  while (used < input.size()) {
    const std::size_t take = std::min(input.size() - used, block_in_ - filled_);
    std::copy_n(input.data() + used, take, fft_->time_in + filled_);
    used += take;
    filled_ += take;
    if (filled_ == block_in_) {
      run_block(output.data() + written);
      written += block_out_;
      filled_ = 0;
    }
  }
  return written;
}

void FftConverter::run_block(float* out) {
  fftwf_execute(fft_->forward);
  const std::complex<float>* in = fft_->in_bins();
  std::complex<float>* spectrum = fft_->out_bins();
  const std::complex<float>* response = response_.data();
  for (std::size_t k = 0; k < direct_; ++k) {
    spectrum[k] = in[k] * response[k];
  }
  std::fill(spectrum + direct_, spectrum + block_out_ + 1, std::complex<float>{});
  for (std::size_t i = 0; i < folds_.size(); ++i) {
    const std::size_t k = direct_ + i;
    const std::complex<float> v = in[k] * response[k];
    std::complex<float>& target = spectrum[folds_[i].bin];
    switch (folds_[i].mode) {
      case Fold::Mode::Add:
        target += v;
        break;
      case Fold::Mode::AddConjugate:
        target += std::conj(v);
        break;
      case Fold::Mode::AddRealTwice:
        target += 2.0f * v.real();
        break;
      case Fold::Mode::AddReal:
        target += v.real();
        break;
      case Fold::Mode::AddHalf:
        target += 0.5f * v.real();
        break;
    }
  }
  fftwf_execute(fft_->backward);
  const float* time = fft_->time_out;
  float* overlap = overlap_.data();
  for (std::size_t i = 0; i < block_out_; ++i) {
    out[i] = time[i] + overlap[i];
    overlap[i] = time[block_out_ + i];
  }
}

}  // namespace hushmark::dsp
