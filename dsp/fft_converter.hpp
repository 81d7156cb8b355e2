#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace hushmark::dsp {

// Synchronous sample-rate converter for one channel, fed a fixed number of frames per call.
//
// The signal is cut into blocks of `block_input()` frames, each of which spans exactly
// `block_output()` output samples (the two are the rate ratio reduced and scaled to at least a
// sub-chunk). Every block is zero-padded to twice its length, transformed, multiplied by the
// spectrum of a linear-phase low-pass of `block_input() + 1` taps, folded onto the output
// spectrum the way sampling at the output rate folds it, transformed back at twice the output
// block length and overlap-added with its neighbour. Because the padded block holds the whole
// linear convolution, the blocks join without seams: the result is that low-pass applied to the
// stream and sampled at the output rate, delayed by the filter's centre, `latency()` =
// `block_output() / 2` output samples.
class FftConverter {
 public:
  static std::expected<FftConverter, std::string> create(std::uint32_t input_rate,
                                                         std::uint32_t output_rate,
                                                         std::size_t chunk,
                                                         std::size_t sub_chunks);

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
  // Where input bin k lands in the output spectrum.
  struct Fold {
    std::uint32_t bin;
    enum class Mode : std::uint8_t { Add, AddConjugate, AddRealTwice, AddReal, AddHalf } mode;
  };

  FftConverter() = default;
  void run_block(float* out);

  std::size_t chunk_ = 0;
  std::size_t block_in_ = 0;
  std::size_t block_out_ = 0;
  std::size_t max_output_ = 0;
  std::size_t filled_ = 0;   // frames of the current block already in the transform input
  std::size_t direct_ = 0;   // bins [0, direct_) map one to one onto the output spectrum
  std::unique_ptr<Fft> fft_;
  std::vector<std::complex<float>> response_;  // low-pass spectrum, scaled, per input bin
  std::vector<Fold> folds_;                    // for input bins [direct_, response_.size())
  std::vector<float> overlap_;                 // second half of the previous block's output
};

}  // namespace hushmark::dsp
