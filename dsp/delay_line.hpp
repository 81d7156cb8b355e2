#pragma once
// Per-channel delay of a fixed number of frames, done by exchanging each plane with its ring so
// that a buffer costs one pass over its samples whatever the delay.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hushmark::dsp {

class DelayLine {
 public:
  DelayLine(std::size_t channels, std::uint64_t delay);

  // Resizes every ring around its oldest frame: growth puts silence before it, shrinking drops
  // the oldest frames. Allocates; never called on a steady audio path.
  void set_delay(std::uint64_t delay);

  // Delays planes[c] through ring c for c below the ring count; planes beyond it are left as
  // they are. Each plane is exchanged over its own length; the read position advances by the
  // length of the first plane.
  void process(std::span<const std::span<float>> planes) noexcept;

  std::uint64_t delay() const noexcept { return delay_; }
  std::uint64_t pos() const noexcept { return pos_; }
  std::size_t channels() const noexcept { return rings_.size(); }
  std::span<const float> ring(std::size_t channel) const noexcept { return rings_[channel]; }

 private:
  std::vector<std::vector<float>> rings_;
  std::uint64_t delay_;
  std::uint64_t pos_ = 0;  // oldest buffered frame, the next to leave
};

}  // namespace hushmark::dsp
