#include "dsp/resampler.hpp"

#include <algorithm>
#include <utility>

namespace hushmark::dsp {

std::string to_string(const ResamplerError& error) {
  switch (error.kind) {
    case ResamplerError::Kind::Buffer:
      return "resampler buffer: " + error.error;
    case ResamplerError::Kind::Resample:
      break;
  }
  return "resampler: " + error.error;
}

std::expected<Resampler, std::string> Resampler::create(std::uint32_t input_rate) {
  const std::size_t chunk = input_rate / 100;
  const std::size_t sub_chunks = std::max<std::size_t>(1, input_rate / 25600);
  auto converter = FftConverter::create(input_rate, kOutputRate, chunk, sub_chunks);
  if (!converter) {
    return std::unexpected(std::move(converter.error()));
  }
  return Resampler(std::move(*converter), input_rate);
}

Resampler::Resampler(FftConverter converter, std::uint32_t input_rate)
    : converter_(std::move(converter)),
      input_(converter_.chunk(), 0.0f),
      output_(converter_.max_output(), 0.0f),
      chunk_(converter_.chunk()),
      latency_(converter_.latency()),
      input_rate_(input_rate) {}

std::expected<void, ResamplerError> Resampler::process(
    std::span<const std::span<const float>> planes, std::vector<std::int16_t>& out) {
  if (planes.empty() || planes.front().empty()) {
    return {};
  }
  const std::size_t frames = planes.front().size();
  for (std::size_t p = 1; p < planes.size(); ++p) {
    if (planes[p].size() < frames) {
      return std::unexpected(ResamplerError{
          ResamplerError::Kind::Buffer,
          "channel " + std::to_string(p) + " holds " + std::to_string(planes[p].size()) +
              " frames, channel 0 holds " + std::to_string(frames)});
    }
  }
  const float count = static_cast<float>(planes.size());
  std::size_t v = 0;
  while (v < frames) {
    // Mix a run up to the end of the current chunk, one plane at a time; each frame still sums
    // its planes in plane order starting from -0.0.
    const std::size_t run = std::min(frames - v, input_.size() - filled_);
    float* mono = input_.data() + filled_;
    std::fill_n(mono, run, -0.0f);
    for (const std::span<const float> plane : planes) {
      const float* src = plane.data() + v;
      for (std::size_t i = 0; i < run; ++i) {
        mono[i] += src[i];
      }
    }
    for (std::size_t i = 0; i < run; ++i) {
      mono[i] /= count;
    }
    filled_ += run;
    v += run;
    if (filled_ == input_.size()) {
      filled_ = 0;
      if (auto converted = convert_chunk(out); !converted) {
        return converted;
      }
    }
  }
  return {};
}

std::expected<void, ResamplerError> Resampler::convert_chunk(std::vector<std::int16_t>& out) {
  auto converted = converter_.process(input_, output_);
  if (!converted) {
    return std::unexpected(
        ResamplerError{ResamplerError::Kind::Resample, std::move(converted.error())});
  }
  const std::size_t m = *converted;
  const std::size_t start = out.size();
  out.resize(start + m);
  std::transform(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(m),
                 out.begin() + static_cast<std::ptrdiff_t>(start), to_pcm16);
  produced_ += m;
  return {};
}

}  // namespace hushmark::dsp
