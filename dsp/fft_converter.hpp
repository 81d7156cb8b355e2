#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dsp/fft_converter_kernels.hpp"

namespace hushmark::dsp {

// Synchronous sample-rate converter for one channel, fed a fixed number of frames per call.
//
// The signal is cut into blocks of `block_input()` frames, each of which spans exactly
// `block_output()` output samples (the rate ratio reduced, repeated to cover a sub-chunk).
// Every block is zero-padded to a transform length that holds its whole linear convolution
// with a linear-phase low-pass, transformed, multiplied by the filter's spectrum, folded onto
// the output spectrum the way sampling at the output rate folds it, transformed back and
// added into the output still pending from earlier blocks. Because no convolution wraps, the
// blocks join without seams: the result is the low-pass applied to the stream and sampled at
// the output rate, delayed by the filter's centre, which is placed exactly on `latency()` =
// `block_output() / 2` output samples. The filter reaches back no further than its centre,
// so a block's output is final once the block is complete.
//
// Where that transform would have a slow length (a block of 441 frames at 44.1 kHz) and the
// input rate is well above the output rate, the interpolating form takes its place: the block
// is filtered at the input rate through a quick transform, and each output sample is
// interpolated at its instant from the filtered frames around it. The filter's centre plus
// the interpolation's reach fit within the same latency; blocks, output counts and instants
// are the same in both forms.
class FftConverter {
 public:
  // Filtered frames each output sample is interpolated from, in the interpolating form.
  static constexpr std::size_t kInterpolationTaps = 16;

  static std::expected<FftConverter, std::string> create(std::uint32_t input_rate,
                                                         std::uint32_t output_rate,
                                                         std::size_t chunk, std::size_t sub_chunks);

  FftConverter(FftConverter&&) noexcept;
  FftConverter& operator=(FftConverter&&) noexcept;
  FftConverter(const FftConverter&) = delete;
  FftConverter& operator=(const FftConverter&) = delete;
  ~FftConverter();

  // Converts exactly `chunk()` frames; writes the samples that became final to the front of
  // `output` and returns how many. Fails, writing nothing, when `input` is not one chunk or
  // `output` is shorter than `max_output()`.
  std::expected<std::size_t, std::string> process(std::span<const float> input,
                                                  std::span<float> output);

  std::size_t chunk() const { return chunk_; }
  std::size_t block_input() const { return block_in_; }
  std::size_t block_output() const { return block_out_; }
  // Output delay in output samples: input frame f comes out at f * output_rate / input_rate +
  // latency().
  std::size_t latency() const { return block_out_ / 2; }
  // The most samples one chunk can complete.
  std::size_t max_output() const { return max_output_; }

 private:
  struct Fft;  // FFTW plans and their aligned buffers
  // Where input bin k lands in the output spectrum: added to `bin` with its real and imaginary
  // parts weighted (a mirrored bin is conjugated; a self-conjugate target keeps real parts).
  struct Fold {
    std::uint32_t bin;
    float real_weight;
    float imag_weight;
  };

  FftConverter() = default;
  // The phases of create(): the transforms and their buffers; where the filter's centre goes
  // (sets offset_, returns the fraction of an input frame its instants are shifted by); the
  // filter's spectrum; that spectrum split for the packed transform; where the bins past the
  // output band fold to.
  std::expected<void, std::string> plan_transforms(std::size_t length_in, std::size_t length_out);
  double place_on_latency(std::size_t taps, std::uint64_t unit_in, std::uint64_t unit_out);
  std::vector<std::complex<double>> filter_response(std::uint32_t input_rate,
                                                    std::uint32_t output_rate, std::size_t taps,
                                                    double shift_in);
  void split_response(const std::vector<std::complex<double>>& response);
  void plan_folds();
  void run_block(float* out);

  // The interpolating form (fft_converter_interpolation.cpp): the block's filtered frames are
  // kept at the input rate, `offset_` frames of history before them, and each output sample is
  // a short windowed-sinc interpolation at its instant. Sets up the interpolation and returns
  // the low-pass's length (odd), or nothing where the rates do not suit it.
  std::optional<std::size_t> plan_interpolation(std::uint32_t input_rate, std::uint32_t output_rate,
                                                std::uint64_t unit_in, std::uint64_t unit_out);
  double place_on_history();
  bool interpolating() const { return !interpolation_first_.empty(); }
  void interpolate(float* out) const;

  std::size_t chunk_ = 0;
  std::size_t block_in_ = 0;
  std::size_t block_out_ = 0;
  std::size_t max_output_ = 0;
  std::size_t filled_ = 0;  // frames of the current block already in the transform input
  std::size_t direct_ = 0;  // bins [0, direct_) map one to one onto the output spectrum
  std::unique_ptr<Fft> fft_;
  // Per input bin k (0..half_in): block bin times filter response =
  // packed[k mod half_in] * packed_gain + conj(packed[-k mod half_in]) * mirror_gain.
  std::vector<std::complex<float>> packed_gain_;
  std::vector<std::complex<float>> mirror_gain_;
  converter_kernels::Isa isa_ = converter_kernels::fastest();
  std::vector<Fold> folds_;     // for input bins [direct_, packed_gain_.size())
  std::size_t offset_ = 0;      // output samples between a block's first instant and its output
  std::vector<float> pending_;  // output not yet final, from the current block's first instant
  std::vector<float> signal_;   // interpolating form: the next block's frames are built here
  // Interpolating form: the first pending frame and the weights of each output sample of a block.
  std::vector<std::uint32_t> interpolation_first_;
  std::vector<float> interpolation_weights_;  // kInterpolationTaps per output sample
  std::size_t history_ = 0;                   // filtered frames kept from before the block
  std::size_t band_end_ = 0;  // packed inverse bins [band_end_, half - band_end_] stay 0
  std::size_t overlap_ = 0;   // inverse samples added into pending_ per block
};

}  // namespace hushmark::dsp
