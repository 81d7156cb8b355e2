#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/fft_converter.hpp"

namespace hushmark::dsp {

// Why Resampler::process failed; the text is what the audio path logs.
struct ResamplerError {
  enum class Kind {
    Buffer,    // the planes could not be taken as one buffer of frames
    Resample,  // the converter refused a chunk
  } kind;
  std::string error;
};

// "resampler buffer: {error}" or "resampler: {error}".
std::string to_string(const ResamplerError& error);

// One converter output sample as a signed 16-bit sample: clamped to [-1, 1], scaled by 32767
// in single precision and truncated towards zero, so the range is symmetric (never -32768);
// not-a-number becomes 0.
inline std::int16_t to_pcm16(float sample) {
  // Written without branches (NaN fails both comparisons and is replaced by 0 first) so that
  // runs of samples convert in vector registers.
  const float number = sample == sample ? sample : 0.0f;
  const float clamped = number < -1.0f ? -1.0f : (number > 1.0f ? 1.0f : number);
  return static_cast<std::int16_t>(static_cast<std::int32_t>(clamped * 32767.0f));
}

// Turns OBS audio (float planes at the OBS rate) into the recognition stream: 16 kHz mono
// signed 16-bit samples, converted in 10 ms chunks, gapless across calls. `produced()` is the
// stream position of the next sample; the stream lags the input by `latency()` samples.
class Resampler {
 public:
  static constexpr std::uint32_t kOutputRate = 16000;

  // Fails, with the converter's text, for rates below 100 (no whole 10 ms chunk).
  static std::expected<Resampler, std::string> create(std::uint32_t input_rate);

  // The converter create() runs for input_rate, for measuring it on its own. Same failures.
  static std::expected<FftConverter, std::string> make_converter(std::uint32_t input_rate);

  // Mixes the planes to mono (plane order, from -0.0, divided by the plane count) and appends
  // every completed chunk's samples to `out`. Planes shorter than the first are refused before
  // anything is consumed; samples of earlier chunks stay appended when a later chunk fails.
  std::expected<void, ResamplerError> process(std::span<const std::span<const float>> planes,
                                              std::vector<std::int16_t>& out);

  // The most samples a call with `frames` frames per plane can append: every chunk it can
  // complete, at the converter's most per chunk. Callers reserve it to fill without growing.
  std::size_t max_appended(std::size_t frames) const {
    return (filled_ + frames) / chunk_ * converter_.max_output();
  }

  std::uint64_t produced() const { return produced_; }
  std::uint64_t latency() const { return latency_; }
  std::uint32_t input_rate() const { return input_rate_; }
  std::uint64_t chunk() const { return chunk_; }
  const FftConverter& converter() const { return converter_; }

 private:
  Resampler(FftConverter converter, std::uint32_t input_rate);
  std::expected<void, ResamplerError> convert_chunk(std::vector<std::int16_t>& out);

  FftConverter converter_;
  std::vector<float> input_;  // chunk_ frames; the first filled_ are collected mono frames
  std::size_t filled_ = 0;
  std::vector<float> output_;  // the converter's output for one chunk
  std::uint64_t chunk_ = 0;
  std::uint64_t produced_ = 0;
  std::uint64_t latency_ = 0;
  std::uint32_t input_rate_ = 0;
};

}  // namespace hushmark::dsp

template <>
struct fmt::formatter<hushmark::dsp::ResamplerError> : fmt::formatter<std::string_view> {
  auto format(const hushmark::dsp::ResamplerError& e, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(hushmark::dsp::to_string(e), ctx);
  }
};
