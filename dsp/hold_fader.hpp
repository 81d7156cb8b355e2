#pragma once
// Fades the output to silence towards a hold position (the first frame not yet confirmed as
// heard) with a linear ramp, and back up when the hold moves away.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hushmark::dsp {

class HoldFader {
 public:
  static constexpr std::uint64_t kNoHold = UINT64_MAX;

  explicit HoldFader(std::uint64_t ramp);

  // Computes the gains of the n output frames from p0 on. Returns the number of them whose
  // target is silence; `active()` tells afterwards whether gains() must be applied.
  std::uint64_t prepare(std::uint64_t p0, std::size_t n, std::uint64_t hold);

  // Multiplies samples[i] by the gain of window frame i, for i within both.
  void apply(std::span<float> samples) const noexcept;

  bool active() const noexcept { return active_; }
  std::span<const float> gains() const noexcept { return {gains_.data(), count_}; }
  std::uint64_t lookahead() const noexcept { return lookahead_; }
  float gain() const noexcept { return gain_; }
  float step() const noexcept { return step_; }

 private:
  std::vector<float> gains_;  // grown, never shrunk
  std::uint64_t lookahead_;
  float gain_ = 1.0f;
  float step_;
  std::size_t count_ = 0;  // gains of the current window
  bool active_ = false;
};

}  // namespace hushmark::dsp
