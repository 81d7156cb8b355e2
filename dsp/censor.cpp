#include "dsp/censor.hpp"

#include <algorithm>

#include "dsp/censor_kernels.hpp"
#include "dsp/censor_tone.hpp"
#include "dsp/rounding.hpp"

namespace hushmark::dsp {

Censor::Censor(std::size_t channels, std::uint64_t delay, std::uint32_t rate, bool mute_words,
               std::uint64_t origin)
    : mute(mute_words),
      delay_line_(channels, delay),
      schedule_(rate),
      fader_(schedule_.ramp()),
      phase_step_(beep_phase_step(rate)),
      emitted_(origin),
      position_(origin) {}

std::uint64_t Censor::next_output() const noexcept {
  return std::max(emitted_, saturating_sub(position_, delay_line_.delay()));
}

void Censor::set_delay(std::uint64_t delay) {
  const std::uint64_t floor = next_output();
  delay_line_.set_delay(delay);
  emitted_ = std::max(floor, saturating_sub(position_, delay));
  schedule_.expire(emitted_);
}

void Censor::add_interval(std::uint64_t start, std::uint64_t end) noexcept {
  schedule_.add(start, end, next_output());
}

void Censor::reserve_scratch(std::size_t frames) {
  if (envelope_.size() < frames) envelope_.resize(frames, 0.0f);
  if (tones_.size() < frames) tones_.resize(frames, 0.0f);
  fader_.reserve(frames);
}

std::uint64_t Censor::process(std::span<const std::span<float>> planes) {
  const std::size_t width = planes.empty() ? 0 : planes[0].size();
  // The scratch grows with the first buffer of a new width, not with the first word or hold
  // that needs it: the audio thread then allocates nothing in the middle of a stream.
  reserve_scratch(width);
  delay_line_.process(planes);

  // Output index i carries frame position - delay + i, which is negative for the silence a
  // new ring starts with; the window starts at the first index at or above emitted.
  const std::uint64_t delay = delay_line_.delay();
  std::uint64_t first = 0;
  if (position_ >= delay) {
    first = saturating_sub(emitted_, position_ - delay);
  } else {
    first = saturating_add(emitted_, delay - position_);
  }
  first = std::min<std::uint64_t>(first, width);

  std::uint64_t faded = 0;
  if (first < width) {
    const auto j = static_cast<std::size_t>(first);
    const std::size_t n = width - j;
    const std::uint64_t p0 = next_output();  // = position - delay + j
    const auto censored = planes.first(std::min(planes.size(), kMaxCensoredPlanes));

    mix(censored, j, p0, n);

    faded = fader_.prepare(p0, n, hold);
    if (fader_.active()) {
      for (const auto& plane : censored) {
        if (plane.size() > j) fader_.apply(plane.subspan(j));
      }
    }
  }

  position_ += width;
  schedule_.expire(next_output());
  return faded;
}

void Censor::mix(std::span<const std::span<float>> planes, std::size_t first, std::uint64_t p0,
                 std::size_t n) {
  if (schedule_.intervals().empty()) return;
  const std::span<float> env{envelope_.data(), n};
  if (!schedule_.envelope(p0, env)) return;

  if (mute) {
    for (const auto& plane : planes) {
      if (plane.size() > first) {
        kernels::attenuate(plane.data() + first, env.data(), std::min(n, plane.size() - first));
      }
    }
    return;
  }

  // The tone depends only on the output position: computed once per frame for all planes, and
  // only where the envelope is above 0.
  for (std::size_t i = 0; i < n;) {
    if (!(env[i] > 0.0f)) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < n && env[end] > 0.0f) ++end;
    beep_tones(p0 + i, phase_step_, tones_.data() + i, end - i);
    i = end;
  }
  for (const auto& plane : planes) {
    if (plane.size() > first) {
      kernels::beep(plane.data() + first, env.data(), tones_.data(),
                    std::min(n, plane.size() - first));
    }
  }
}

}  // namespace hushmark::dsp
