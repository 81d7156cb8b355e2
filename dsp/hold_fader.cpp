#include "dsp/hold_fader.hpp"

#include <algorithm>

#include "dsp/rounding.hpp"

namespace hushmark::dsp {

HoldFader::HoldFader(std::uint64_t ramp)
    : lookahead_(ramp), step_(1.0f / static_cast<float>(std::max<std::uint64_t>(ramp, 1))) {}

std::uint64_t HoldFader::prepare(std::uint64_t p0, std::size_t n, std::uint64_t hold) {
  const auto reaches_hold = [&](std::uint64_t p) {
    return hold != kNoHold && saturating_add(p, lookahead_) >= hold;
  };
  const std::uint64_t p_end = saturating_add(p0, n);
  active_ = gain_ < 1.0f || reaches_hold(p_end);
  count_ = 0;
  if (!active_) return 0;

  if (gains_.size() < n) gains_.resize(n);
  std::uint64_t faded = 0;
  for (std::size_t i = 0; i < n; ++i) {
    float target = 1.0f;
    if (reaches_hold(p0 + i)) {
      target = 0.0f;
      ++faded;
    }
    gain_ += std::clamp(target - gain_, -step_, step_);
    gains_[i] = gain_;
  }
  count_ = n;
  return faded;
}

void HoldFader::apply(std::span<float> samples) const noexcept {
  const std::size_t n = std::min(samples.size(), count_);
  for (std::size_t i = 0; i < n; ++i) samples[i] *= gains_[i];
}

}  // namespace hushmark::dsp
