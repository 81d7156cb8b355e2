#include "dsp/delay_line.hpp"

#include <algorithm>

namespace hushmark::dsp {

DelayLine::DelayLine(std::size_t channels, std::uint64_t delay)
    : rings_(channels, std::vector<float>(static_cast<std::size_t>(delay), 0.0f)),
      delay_(delay) {}

void DelayLine::set_delay(std::uint64_t delay) {
  if (delay == delay_) return;
  for (auto& ring : rings_) {
    if (delay_ != 0) {
      std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(pos_), ring.end());
    }
    if (delay > delay_) {
      ring.insert(ring.begin(), static_cast<std::size_t>(delay - delay_), 0.0f);
    } else {
      ring.erase(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(delay_ - delay));
    }
  }
  delay_ = delay;
  pos_ = 0;
}

void DelayLine::process(std::span<const std::span<float>> planes) noexcept {
  if (planes.empty() || delay_ == 0) return;
  const std::size_t width = planes[0].size();
  if (width == 0) return;
  const std::size_t count = std::min(planes.size(), rings_.size());
  const auto delay = static_cast<std::size_t>(delay_);
  for (std::size_t c = 0; c < count; ++c) {
    float* ring = rings_[c].data();
    float* sample = planes[c].data();
    std::size_t left = planes[c].size();
    std::size_t index = static_cast<std::size_t>(pos_);
    // Swapping frame i with ring slot (pos + i) mod delay also works for planes longer than
    // the delay: a slot swapped again hands back the frame swapped in one delay earlier.
    while (left > 0) {
      const std::size_t run = std::min(left, delay - index);
      std::swap_ranges(sample, sample + run, ring + index);
      sample += run;
      left -= run;
      index += run;
      if (index == delay) index = 0;
    }
  }
  pos_ = (pos_ + width) % delay_;
}

}  // namespace hushmark::dsp
