#include "dsp/hold_fader.hpp"

#include <algorithm>

#include "dsp/censor_kernels.hpp"
#include "dsp/rounding.hpp"

namespace hushmark::dsp {

HoldFader::HoldFader(std::uint64_t ramp)
    : lookahead_(ramp), step_(1.0f / static_cast<float>(std::max<std::uint64_t>(ramp, 1))) {}

void HoldFader::add_run(std::size_t from, std::size_t to, float target) {
  std::size_t i = from;
  for (; i < to && gain_ != target; ++i) {
    gain_ += std::clamp(target - gain_, -step_, step_);
    gains_[i] = gain_;
  }
  if (i > from) runs_[run_count_++] = Run{from, i, true, 0.0f};
  // On target, the clamped step is exactly 0: the rest of the run keeps the gain.
  if (to > i) runs_[run_count_++] = Run{i, to, false, gain_};
}

void HoldFader::reserve(std::size_t n) {
  if (gains_.size() < n) gains_.resize(n);
}

std::uint64_t HoldFader::prepare(std::uint64_t p0, std::size_t n,
                                 std::optional<std::uint64_t> hold) {
  run_count_ = 0;
  active_ = gain_ < 1.0f || (hold && saturating_add(saturating_add(p0, n), lookahead_) >= *hold);
  if (!active_) return 0;

  // The target is 0 from the first frame whose position plus the lookahead (saturating)
  // reaches the hold, 1 before it.
  std::size_t silent_from = n;
  if (hold) {
    const std::uint64_t first = saturating_sub(*hold, lookahead_);
    silent_from =
        first <= p0 ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(first - p0, n));
  }
  add_run(0, silent_from, 1.0f);
  add_run(silent_from, n, 0.0f);
  return n - silent_from;
}

void HoldFader::apply(std::span<float> samples) const noexcept {
  for (std::size_t r = 0; r < run_count_; ++r) {
    const Run& run = runs_[r];
    if (run.from >= samples.size()) break;
    const std::size_t to = std::min(run.to, samples.size());
    float* x = samples.data() + run.from;
    if (run.stepping) {
      kernels::multiply(x, gains_.data() + run.from, to - run.from);
    } else if (run.value != 1.0f) {  // times exactly 1.0 changes nothing
      kernels::scale(x, run.value, to - run.from);
    }
  }
}

}  // namespace hushmark::dsp
