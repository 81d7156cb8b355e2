#pragma once
// Per-channel delay of a fixed number of frames. Each ring holds the `delay` newest frames
// plus room for one buffer, so that a buffer is delayed with two plain copies (its frames into
// the free room, then the oldest frames out into the plane) whatever the delay.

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
  // they are, and rings beyond the plane count keep their frames. Each plane is delayed over
  // its own length; the read position of every ring advances by the length of the first
  // plane. Allocates only when a plane is longer than any before.
  void process(std::span<const std::span<float>> planes);

  std::uint64_t delay() const noexcept { return delay_; }
  std::size_t channels() const noexcept { return rings_.size(); }

 private:
  // Rotates every ring so that its oldest frame comes first.
  void linearize();

  std::vector<std::vector<float>> rings_;  // delay_ buffered frames + room_ free slots each
  std::uint64_t delay_;
  std::size_t room_ = 0;
  std::size_t pos_ = 0;  // oldest buffered frame, the next to leave
};

}  // namespace hushmark::dsp
