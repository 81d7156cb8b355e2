#include "dsp/fft_converter.hpp"

#include <fftw3.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <numeric>

#include "dsp/lowpass_design.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define HUSHMARK_SSE2 1
#endif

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

// The span of addresses whose low bits the processor compares to match loads with stores.
constexpr std::size_t kPage = 4096;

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

// Only 2, 3 and 5 as factors: lengths FFTW transforms fastest.
bool smooth(std::uint64_t n) {
  for (const std::uint64_t f : {2u, 3u, 5u}) {
    while (n % f == 0) {
      n /= f;
    }
  }
  return n == 1;
}

// Powers of two times at most one 3 or 5. With estimated plans FFTW transforms these several
// times faster than other smooth lengths of about the same size (384 points in half the time
// of 324; 441 or 450 points take five times as long as 512).
bool quick(std::uint64_t n) {
  while (n % 2 == 0) {
    n /= 2;
  }
  return n == 1 || n == 3 || n == 5;
}

// The shortest even length of at least n whose half is quick.
std::size_t quick_length(std::size_t n) {
  std::size_t length = n + n % 2;
  while (!quick(length / 2)) {
    length += 2;
  }
  return length;
}

struct Layout {
  std::size_t taps;
  std::size_t length_in;   // forward transform length, even
  std::size_t length_out;  // inverse transform length
  bool quick;              // both lengths are quick ones
};

// The filter may reach back at most as far as its centre (the latency) lies behind the newest
// sample of a block, so it has at most 2 * centre + 1 taps; the transform must hold a block's
// whole linear convolution, span whole samples at both rates and be even (it runs as a complex
// transform of half the length). Take the shortest such transform whose two lengths (the
// complex half and the inverse) are quick ones, up to twice as long as the least that fits a
// filter long enough for about six transition widths (far beyond 100 dB); failing that the
// shortest smooth one. Then grow the filter to fill it. A longer transform only adds zero
// padding: the block, its output instants and the latency stay as they are.
Layout choose_layout(std::uint32_t input_rate, std::uint32_t output_rate, std::size_t block_in,
                     std::size_t block_out, std::uint64_t unit_in, std::uint64_t unit_out) {
  const std::uint64_t step = unit_in % 2 == 0 ? unit_in : 2 * unit_in;
  auto round_up = [step](std::uint64_t n) { return (n + step - 1) / step * step; };
  if (input_rate == output_rate) {
    const std::uint64_t length = round_up(block_in);
    return {1, static_cast<std::size_t>(length),
            static_cast<std::size_t>(length / unit_in * unit_out), true};
  }
  const std::uint64_t latency = block_out / 2;
  // Twice the centre in input samples, rounded down, plus one.
  const std::uint64_t most_taps = 2 * latency * unit_in / unit_out + 1;
  const double nyquist = std::min(input_rate, output_rate) / 2.0;
  const double transition = nyquist / 8.0;
  const auto wanted = static_cast<std::uint64_t>(std::ceil(6.0 * input_rate / transition)) + 1;
  const std::uint64_t taps = std::max<std::uint64_t>(1, std::min(most_taps, wanted));
  const std::uint64_t shortest = round_up(block_in + taps - 1);
  const std::uint64_t longest = round_up(block_in + most_taps - 1);
  std::uint64_t length = 0;
  for (std::uint64_t candidate = shortest; candidate <= 2 * shortest; candidate += step) {
    if (quick(candidate / 2) && quick(candidate / unit_in * unit_out)) {
      length = candidate;
      break;
    }
  }
  const bool found_quick = length != 0;
  for (std::uint64_t candidate = shortest; length == 0 && candidate <= longest; candidate += step) {
    if (smooth(candidate)) {
      length = candidate;
    }
  }
  if (length == 0) {
    length = shortest;
  }
  return {static_cast<std::size_t>(std::min(most_taps, length - block_in + 1)),
          static_cast<std::size_t>(length), static_cast<std::size_t>(length / unit_in * unit_out),
          found_quick};
}

// exp(-2 pi i k / length): the twiddle of bin k in a transform of that length.
std::complex<double> twiddle(std::size_t k, double length) {
  return std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / length);
}

// The bin whose conjugate pairs with bin k in a packed transform of half_in bins.
std::size_t mirror_bin(std::size_t k, std::size_t half_in) {
  return (half_in - k % half_in) % half_in;
}

}  // namespace

struct FftConverter::Fft {
  std::size_t length_in = 0;
  std::size_t length_out = 0;
  void* arena = nullptr;                  // the four buffers below
  float* time_in = nullptr;               // length_in reals, read as length_in / 2 complex pairs
  fftwf_complex* packed = nullptr;        // transform of the pairs
  fftwf_complex* spectrum_out = nullptr;  // length_out / 2 + 1 bins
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
    fftwf_free(arena);
  }

  std::size_t half_in() const { return length_in / 2; }
  const std::complex<float>* packed_bins() const {
    return reinterpret_cast<const std::complex<float>*>(packed);
  }
  std::complex<float>* out_bins() { return reinterpret_cast<std::complex<float>*>(spectrum_out); }
};

FftConverter::FftConverter(FftConverter&&) noexcept = default;
FftConverter& FftConverter::operator=(FftConverter&&) noexcept = default;
FftConverter::~FftConverter() = default;

std::expected<FftConverter, std::string> FftConverter::create(std::uint32_t input_rate,
                                                              std::uint32_t output_rate,
                                                              std::size_t chunk,
                                                              std::size_t sub_chunks) {
  if (input_rate == 0 || output_rate == 0) {
    return std::unexpected(fmt::format(
        "Input and output sample rates must both be > 0. Provided input: {}, provided output: {}",
        input_rate, output_rate));
  }
  if (chunk == 0) {
    return std::unexpected(
        fmt::format("Invalid chunk_size provided: {}. chunk_size must be >= 1", chunk));
  }
  if (sub_chunks == 0) {
    return std::unexpected(
        fmt::format("Invalid sub_chunks provided: {}. sub_chunks must be >= 1", sub_chunks));
  }

  // The smallest block that spans a whole number of samples at both rates, repeated until it
  // covers a sub-chunk.
  const std::uint64_t common = std::gcd(input_rate, output_rate);
  const std::uint64_t unit_in = input_rate / common;
  const std::uint64_t unit_out = output_rate / common;
  const std::uint64_t sub_chunk = chunk / sub_chunks;
  const std::uint64_t units = std::max<std::uint64_t>(1, (sub_chunk + unit_in - 1) / unit_in);
  if (units * unit_in > kMaxBlockLength || units * unit_out > kMaxBlockLength) {
    return std::unexpected(fmt::format("Unsupported rate pair {} -> {}: FFT length {} is too large",
                                       input_rate, output_rate, 2 * units * unit_in));
  }

  FftConverter c;
  c.chunk_ = chunk;
  c.block_in_ = static_cast<std::size_t>(units * unit_in);
  c.block_out_ = static_cast<std::size_t>(units * unit_out);
  c.max_output_ = (c.block_in_ - 1 + chunk) / c.block_in_ * c.block_out_;
  Layout layout =
      choose_layout(input_rate, output_rate, c.block_in_, c.block_out_, unit_in, unit_out);
  // Where the blocks need slow transforms (44.1 kHz: 441 frames a block), the converter filters
  // at the input rate through a quick transform and interpolates the output instants instead.
  if (!layout.quick && input_rate > output_rate) {
    if (const auto taps = c.plan_interpolation(input_rate, output_rate, unit_in, unit_out)) {
      const std::size_t length = quick_length(c.block_in_ + *taps - 1);
      layout = {*taps, length, length, true};
    }
  }
  if (auto planned = c.plan_transforms(layout.length_in, layout.length_out); !planned) {
    return std::unexpected(std::move(planned.error()));
  }
  const double shift_in =
      c.interpolating() ? c.place_on_history() : c.place_on_latency(layout.taps, unit_in, unit_out);
  c.split_response(c.filter_response(input_rate, output_rate, layout.taps, shift_in));
  c.plan_folds();
  // The interpolating form's inverse carries the block's linear convolution and nothing past
  // it (up to rounding); the folding form's carries samples for the whole period.
  c.overlap_ = c.interpolating() ? std::min(c.fft_->length_out, c.block_in_ + layout.taps - 1)
                                 : c.fft_->length_out;
  std::fill_n(c.fft_->time_in, c.fft_->length_in, 0.0f);
  if (c.interpolating()) {
    // The filtered frames of one block: the history, then the block's inverse.
    c.pending_.assign(c.offset_ + c.overlap_, 0.0f);
    c.signal_.assign(c.pending_.size(), 0.0f);
  } else {
    c.pending_.assign(c.offset_ + c.fft_->length_out, 0.0f);
  }
  return c;
}

std::expected<void, std::string> FftConverter::plan_transforms(std::size_t length_in,
                                                               std::size_t length_out) {
  auto fft = std::make_unique<Fft>();
  fft->length_in = length_in;
  fft->length_out = length_out;
  const std::size_t half_in = fft->half_in();
  // One allocation, each buffer a quarter page further round the page than the one before:
  // separately allocated buffers of a few kilobytes lie a whole page and a few bytes apart,
  // and the processor then takes a load from one for a load of a store just made to another
  // (the low 12 address bits match), stalling the loops that read one and write the next.
  const std::size_t sizes[4] = {length_in * sizeof(float), half_in * sizeof(fftwf_complex),
                                (length_out / 2 + 1) * sizeof(fftwf_complex),
                                length_out * sizeof(float)};
  std::size_t offsets[4] = {};
  std::size_t end = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    offsets[i] = (end + kPage - 1) / kPage * kPage + i * (kPage / 4);
    end = offsets[i] + sizes[i];
  }
  fft->arena = fftwf_malloc(end);
  if (fft->arena == nullptr) {
    return std::unexpected(fmt::format("Could not allocate FFT buffers of length {}", length_in));
  }
  auto* bytes = static_cast<unsigned char*>(fft->arena);
  std::fill_n(bytes, end, static_cast<unsigned char>(0));
  fft->time_in = reinterpret_cast<float*>(bytes + offsets[0]);
  fft->packed = reinterpret_cast<fftwf_complex*>(bytes + offsets[1]);
  fft->spectrum_out = reinterpret_cast<fftwf_complex*>(bytes + offsets[2]);
  fft->time_out = reinterpret_cast<float*>(bytes + offsets[3]);
  {
    // A real transform of even length done as a complex one of half the length: FFTW's
    // estimated complex plans are much faster here than its estimated real ones. The
    // interpolating form's transforms are always quick lengths of a few thousand points at
    // most, so there they are measured: a few tens of milliseconds the first time a length
    // comes up in the process (FFTW keeps what it learnt for later plans), for transforms
    // about a tenth faster on the audio thread. Planning overwrites the buffers, which are
    // filled only after it.
    std::lock_guard lock(planner_mutex());
    const unsigned rigour = interpolating() ? FFTW_MEASURE : FFTW_ESTIMATE;
    fft->forward =
        fftwf_plan_dft_1d(static_cast<int>(half_in), reinterpret_cast<fftwf_complex*>(fft->time_in),
                          fft->packed, FFTW_FORWARD, rigour | FFTW_PRESERVE_INPUT);
    if (interpolating()) {
      // The same packing backwards: the inverse's even and odd samples come out as the real
      // and imaginary parts of a complex transform of half the length.
      fft->backward =
          fftwf_plan_dft_1d(static_cast<int>(length_out / 2), fft->spectrum_out,
                            reinterpret_cast<fftwf_complex*>(fft->time_out), FFTW_BACKWARD, rigour);
    } else {
      fft->backward = fftwf_plan_dft_c2r_1d(static_cast<int>(length_out), fft->spectrum_out,
                                            fft->time_out, FFTW_ESTIMATE);
    }
  }
  if (fft->forward == nullptr || fft->backward == nullptr) {
    return std::unexpected(
        fmt::format("Could not plan FFTs of length {} and {}", length_in, length_out));
  }
  std::fill_n(reinterpret_cast<float*>(fft->spectrum_out), 2 * (length_out / 2 + 1), 0.0f);
  fft_ = std::move(fft);
  return {};
}

double FftConverter::place_on_latency(std::size_t taps, std::uint64_t unit_in,
                                      std::uint64_t unit_out) {
  // The low-pass goes at the start of the transform input; its centre, (taps - 1) / 2, is
  // moved onto the latency by placing the block's output `offset_` samples late and shifting
  // the evaluation instants by the remaining fraction of a sample (a linear phase in the
  // response). In output samples the centre sits (taps - 1) / 2 * unit_out / unit_in after the
  // block's first instant; the latency is that plus offset_ minus the fraction.
  const std::uint64_t half_span = (taps - 1) * unit_out;  // twice the centre, times unit_in
  offset_ = latency() - static_cast<std::size_t>(half_span / (2 * unit_in));
  const double fraction_out =
      static_cast<double>(half_span % (2 * unit_in)) / static_cast<double>(2 * unit_in);
  return fraction_out * static_cast<double>(unit_in) / static_cast<double>(unit_out);
}

std::vector<std::complex<double>> FftConverter::filter_response(std::uint32_t input_rate,
                                                                std::uint32_t output_rate,
                                                                std::size_t taps, double shift_in) {
  Fft& fft = *fft_;
  std::fill_n(fft.time_in, fft.length_in, 0.0f);
  if (input_rate == output_rate) {
    fft.time_in[0] = 1.0f;  // nothing to remove: a pure delay
  } else {
    const Edges edges = filter_edges(input_rate, output_rate, taps);
    const std::vector<double> h = design_lowpass({.taps = taps,
                                                  .rate = static_cast<double>(input_rate),
                                                  .pass_edge = edges.pass,
                                                  .stop_edge = edges.stop});
    std::transform(h.begin(), h.end(), fft.time_in, [](double v) { return static_cast<float>(v); });
  }
  fftwf_execute(fft.forward);

  // Bin k (0..half_in) of the real transform from the packed one Z of the even and odd
  // samples: X[k] = E[k] + w^k O[k], E = (Z[k] + conj Z[-k]) / 2, O = (Z[k] - conj Z[-k]) / 2i,
  // w = exp(-2 pi i / length_in).
  const std::size_t half_in = fft.half_in();
  const std::complex<float>* z = fft.packed_bins();
  const double length = static_cast<double>(fft.length_in);
  const std::complex<double> i_unit(0.0, 1.0);
  std::vector<std::complex<double>> response(half_in + 1);
  std::size_t last = 0;
  for (std::size_t k = 0; k <= half_in; ++k) {
    const std::complex<double> zk(z[k % half_in]);
    const std::complex<double> zm = std::conj(std::complex<double>(z[mirror_bin(k, half_in)]));
    const std::complex<double> gain =
        (zk + zm) / 2.0 + twiddle(k, length) * (zk - zm) / (2.0 * i_unit);
    if (std::abs(gain) > kNegligibleGain) {
      last = k;
    }
    // The forward transform is unnormalised; so is the inverse, whose sum then evaluates the
    // block's interpolating series at the output instants.
    const double phase = 2.0 * std::numbers::pi * static_cast<double>(k) * shift_in / length;
    response[k] = gain * std::polar(1.0 / length, phase);
  }
  response.resize(last + 1);
  return response;
}

void FftConverter::split_response(const std::vector<std::complex<double>>& response) {
  // The block's bins are only ever needed multiplied by the filter response R, so the unpacking
  // above folds into X[k] R[k] = Z[k] A[k] + conj(Z[-k]) B[k].
  const double length = static_cast<double>(fft_->length_in);
  const std::complex<double> i_unit(0.0, 1.0);
  const std::size_t half = fft_->half_in();
  std::vector<std::complex<double>> a(half + 1), b(half + 1);
  for (std::size_t k = 0; k < response.size(); ++k) {
    const std::complex<double> rw = twiddle(k, length) * response[k];
    a[k] = (response[k] - i_unit * rw) / 2.0;
    b[k] = (response[k] + i_unit * rw) / 2.0;
  }
  if (!interpolating()) {
    packed_gain_.assign(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(response.size()));
    mirror_gain_.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(response.size()));
    return;
  }
  // The packed inverse takes U[k] = X[k] (1 + i w^-k) / 2 + conj(X[M - k]) (1 - i w^-k) / 2
  // for k below M = length / 2 (M u comes out, the real inverse's even and odd samples as
  // real and imaginary parts). With X[k] = Z[k] A[k] + conj(Z[M - k]) B[k] that is again
  // U[k] = Z[k] P[k] + conj(Z[M - k]) Q[k]: one multiplication per bin, as in the folding form.
  // The factor 2 turns M u into the length-normalised inverse the response assumes.
  packed_gain_.resize(half);
  mirror_gain_.resize(half);
  band_end_ = std::min(response.size(), half);
  for (std::size_t k = 0; k < half; ++k) {
    const std::complex<double> w = std::conj(twiddle(k, length));
    const std::complex<double> alpha = (1.0 + i_unit * w) / 2.0;
    const std::complex<double> beta = (1.0 - i_unit * w) / 2.0;
    packed_gain_[k] = std::complex<float>(2.0 * (alpha * a[k] + beta * std::conj(b[half - k])));
    mirror_gain_[k] = std::complex<float>(2.0 * (alpha * b[k] + beta * std::conj(a[half - k])));
  }
}

void FftConverter::plan_folds() {
  // Sampling at the output rate takes input bin k to output bin k mod length_out; bins past
  // the output Nyquist bin come back mirrored (conjugated). A positive-frequency bin and its
  // negative twin landing on a self-conjugate output bin (DC, or Nyquist for an even length)
  // add their real parts twice; the input Nyquist bin is its own twin.
  const std::size_t half_in = fft_->half_in();
  folds_.clear();
  if (interpolating()) {
    direct_ = half_in;  // every bin of the packed inverse, none folded
    return;
  }
  const std::size_t last = packed_gain_.size() - 1;
  const std::size_t period = fft_->length_out;
  const std::size_t half_out = period / 2;
  const bool out_nyquist = period % 2 == 0;
  direct_ = std::min({last + 1, out_nyquist ? half_out : half_out + 1, half_in});
  for (std::size_t k = direct_; k <= last; ++k) {
    const std::size_t q = k % period;
    const bool mirrored = q > half_out;
    const std::uint32_t bin = static_cast<std::uint32_t>(mirrored ? period - q : q);
    const bool self_conjugate_target = bin == 0 || (out_nyquist && bin == half_out);
    if (k == half_in) {
      folds_.push_back({bin, self_conjugate_target ? 1.0f : 0.5f, 0.0f});
    } else if (self_conjugate_target) {
      folds_.push_back({bin, 2.0f, 0.0f});
    } else {
      folds_.push_back({bin, 1.0f, mirrored ? -1.0f : 1.0f});
    }
  }
}

std::expected<std::size_t, std::string> FftConverter::process(std::span<const float> input,
                                                              std::span<float> output) {
  if (input.size() != chunk_) {
    return std::unexpected(
        fmt::format("Wrong number of input frames: expected {}, got {}", chunk_, input.size()));
  }
  if (output.size() < max_output_) {
    return std::unexpected(fmt::format("Output buffer too short: needs {} samples, holds {}",
                                       max_output_, output.size()));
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

namespace {

// a * b + conj(c) * d, written out: std::complex multiplication carries a slow path for
// infinities that these finite spectra never need.
inline void multiply_pair(const float* a, const float* b, const float* c, const float* d,
                          float* out) {
  out[0] = a[0] * b[0] - a[1] * b[1] + c[0] * d[0] + c[1] * d[1];
  out[1] = a[0] * b[1] + a[1] * b[0] + c[0] * d[1] - c[1] * d[0];
}

// out[i] = carry[i] + time[i]; out may be carry.
void add_into(float* out, const float* carry, const float* time, std::size_t n) {
  std::size_t i = 0;
#ifdef HUSHMARK_SSE2
  for (; i + 4 <= n; i += 4) {
    _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(carry + i), _mm_loadu_ps(time + i)));
  }
#endif
  for (; i < n; ++i) {
    out[i] = carry[i] + time[i];
  }
}

}  // namespace

void FftConverter::run_block(float* out) {
  fftwf_execute(fft_->forward);
  const float* z = reinterpret_cast<const float*>(fft_->packed_bins());
  const float* a = reinterpret_cast<const float*>(packed_gain_.data());
  const float* b = reinterpret_cast<const float*>(mirror_gain_.data());
  const std::size_t half_in = fft_->half_in();
  float* spectrum = reinterpret_cast<float*>(fft_->out_bins());
  const auto multiply = [&](std::size_t from, std::size_t to) {
    converter_kernels::multiply_bins(isa_, z, a, b, spectrum, half_in, from, to);
  };
  // Bins below direct_ lie below half_in, so their packed index is k itself and their mirror
  // is half_in - k (0 for k = 0).
  if (direct_ > 0) {
    multiply_pair(z, a, z, b, spectrum);
  }
  if (interpolating()) {
    // Only the bins near both ends carry the pass band; those between were zeroed at build and
    // the complex inverse leaves its input as it is.
    multiply(1, band_end_);
    multiply(std::max(band_end_, half_in - band_end_ + 1), half_in);
  } else {
    multiply(1, direct_);
    std::fill(spectrum + 2 * direct_, spectrum + 2 * (fft_->length_out / 2 + 1), 0.0f);
    for (std::size_t i = 0; i < folds_.size(); ++i) {
      // Folded bins run up to half_in at most; bin half_in packs onto bin 0 and mirrors onto it.
      const std::size_t bin = direct_ + i;
      const std::size_t packed = bin == half_in ? 0 : bin;
      const std::size_t mirrored = bin == half_in ? 0 : half_in - bin;
      float v[2];
      multiply_pair(z + 2 * packed, a + 2 * bin, z + 2 * mirrored, b + 2 * bin, v);
      float* target = spectrum + 2 * folds_[i].bin;
      target[0] += folds_[i].real_weight * v[0];
      target[1] += folds_[i].imag_weight * v[1];
    }
  }
  fftwf_execute(fft_->backward);

  const float* time = fft_->time_out;
  if (interpolating()) {
    // The filtered frames are built afresh in the spare buffer from what the last block left
    // past its end and this block's inverse, in one pass; no shifting or clearing.
    float* signal = signal_.data();
    const float* carry = pending_.data() + block_in_;
    const std::size_t carried = pending_.size() - block_in_;
    std::copy_n(carry, offset_, signal);
    add_into(signal + offset_, carry + offset_, time, carried - offset_);
    std::copy(time + (carried - offset_), time + overlap_, signal + carried);
    pending_.swap(signal_);
    interpolate(out);
    return;
  }
  float* pending = pending_.data();
  add_into(pending + offset_, pending + offset_, time, overlap_);
  std::copy_n(pending, block_out_, out);
  std::copy(pending + block_out_, pending + pending_.size(), pending);
  std::fill(pending + pending_.size() - block_out_, pending + pending_.size(), 0.0f);
}

}  // namespace hushmark::dsp
