#pragma once
// Helpers for the censor engine tests: owned multi-plane buffers, an input signal whose samples
// name their frame and channel, and the engine's sample formulas written out independently.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/censor_tone.hpp"
#include "dsp/schedule.hpp"

namespace hushmark::dsp::testing {

class Buffer {
 public:
  Buffer(std::size_t channels, std::size_t frames) : data_(channels, std::vector<float>(frames)) {
    rebind();
  }
  explicit Buffer(const std::vector<std::size_t>& lengths) {
    for (std::size_t n : lengths) data_.emplace_back(n);
    rebind();
  }

  std::span<const std::span<float>> planes() const { return planes_; }
  std::vector<float>& operator[](std::size_t c) { return data_[c]; }
  std::size_t channels() const { return data_.size(); }
  std::size_t frames() const { return data_.empty() ? 0 : data_[0].size(); }

 private:
  void rebind() {
    planes_.clear();
    for (auto& plane : data_) planes_.emplace_back(plane);
  }
  std::vector<std::vector<float>> data_;
  std::vector<std::span<float>> planes_;
};

// Input frame k of channel c; exact in float for k below 2^20 and never 0, so silence is
// told apart from any input frame.
inline float code(std::size_t channel, std::uint64_t frame) {
  return static_cast<float>((frame + 1) * 16 + channel);
}

// Fills the buffer with the coded input frames first, first + 1, ...
inline void fill_coded(Buffer& buffer, std::uint64_t first) {
  for (std::size_t c = 0; c < buffer.channels(); ++c) {
    for (std::size_t i = 0; i < buffer[c].size(); ++i) buffer[c][i] = code(c, first + i);
  }
}

inline void fill_constant(Buffer& buffer, float value) {
  for (std::size_t c = 0; c < buffer.channels(); ++c) {
    for (float& x : buffer[c]) x = value;
  }
}

// Arguments pass through volatiles so that the compiler cannot fold the trigonometry with
// its own (differently rounded) arithmetic: the values must come from the run-time library.
inline float expected_envelope(std::uint64_t p, std::uint64_t start, std::uint64_t end,
                               std::uint64_t ramp) {
  if (p < start || p >= end) return 0.0f;
  volatile std::uint64_t d = std::min(p - start, end - 1 - p);
  volatile std::uint64_t r = ramp;
  if (d >= r) return 1.0f;
  const float angle = ((static_cast<float>(d) + 0.5f) / static_cast<float>(r)) * Schedule::kPi;
  return 0.5f - 0.5f * std::cos(angle);
}

inline float expected_tone(std::uint64_t p, std::uint32_t rate) {
  volatile double position = static_cast<double>(p);
  return static_cast<float>(std::sin(position * beep_phase_step(rate)) * kBeepAmplitude);
}

inline float expected_beep(float x, float e, float tone) {
  const float added = tone * e;
  return std::fma(x, 1.0f - e, added);
}

}  // namespace hushmark::dsp::testing
