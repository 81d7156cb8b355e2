#include "dsp/delay_line.hpp"

#include <algorithm>
#include <cstring>

namespace hushmark::dsp {
namespace {

// An empty plane may have no storage at all, which memcpy must not be handed.
void copy_frames(float* to, const float* from, std::size_t n) {
  if (n > 0) std::memcpy(to, from, n * sizeof(float));
}

// Copies n frames into a ring from slot `at` on, wrapping at its end (n is at most its size).
void copy_into(std::vector<float>& ring, std::size_t at, const float* from, std::size_t n) {
  const std::size_t first = std::min(n, ring.size() - at);
  copy_frames(ring.data() + at, from, first);
  copy_frames(ring.data(), from + first, n - first);
}

void copy_out_of(const std::vector<float>& ring, std::size_t at, float* to, std::size_t n) {
  const std::size_t first = std::min(n, ring.size() - at);
  copy_frames(to, ring.data() + at, first);
  copy_frames(to + first, ring.data(), n - first);
}

}  // namespace

DelayLine::DelayLine(std::size_t channels, std::uint64_t delay)
    : rings_(channels, std::vector<float>(static_cast<std::size_t>(delay), 0.0f)), delay_(delay) {}

void DelayLine::linearize() {
  for (auto& ring : rings_) {
    std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(pos_), ring.end());
  }
  pos_ = 0;
}

void DelayLine::set_delay(std::uint64_t delay) {
  if (delay == delay_) return;
  linearize();
  for (auto& ring : rings_) {
    ring.resize(static_cast<std::size_t>(delay_));  // the buffered frames, oldest first
    // Exact capacity: the rings are the engine's bulk of memory, never worth doubling.
    if (ring.capacity() < delay + room_) {
      std::vector<float> grown;
      grown.reserve(static_cast<std::size_t>(delay) + room_);
      grown.assign(ring.begin(), ring.end());
      ring.swap(grown);
    }
    if (delay > delay_) {
      ring.insert(ring.begin(), static_cast<std::size_t>(delay - delay_), 0.0f);
    } else {
      ring.erase(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(delay_ - delay));
    }
    ring.resize(static_cast<std::size_t>(delay) + room_);
  }
  delay_ = delay;
}

void DelayLine::process(std::span<const std::span<float>> planes) {
  if (planes.empty() || delay_ == 0) return;
  const std::size_t width = planes[0].size();
  if (width == 0) return;
  const std::size_t count = std::min(planes.size(), rings_.size());
  if (count == 0) return;

  std::size_t longest = 0;
  for (std::size_t c = 0; c < count; ++c) longest = std::max(longest, planes[c].size());
  if (longest > room_) {
    linearize();
    for (auto& ring : rings_) {
      ring.reserve(static_cast<std::size_t>(delay_) + longest);
      ring.resize(static_cast<std::size_t>(delay_) + longest);
    }
    room_ = longest;
  }

  const std::size_t size = static_cast<std::size_t>(delay_) + room_;
  const std::size_t write = (pos_ + static_cast<std::size_t>(delay_)) % size;
  for (std::size_t c = 0; c < count; ++c) {
    // In first: when the plane is longer than the delay, its own early frames come back out.
    copy_into(rings_[c], write, planes[c].data(), planes[c].size());
    copy_out_of(rings_[c], pos_, planes[c].data(), planes[c].size());
  }
  // A ring without a plane in this buffer keeps its frames while the read position moves on
  // by the buffer's length: its buffered frames, oldest first, turn round by that length.
  // Frames before the move point already sit in place; the ones after it go into the free
  // room behind them, which never overlaps the buffered frames (room_ >= width).
  const auto delay = static_cast<std::size_t>(delay_);
  for (std::size_t c = count; c < rings_.size(); ++c) {
    std::vector<float>& ring = rings_[c];
    for (std::size_t i = width > delay ? width - delay : 0; i < width; ++i) {
      ring[(write + i) % size] = ring[(pos_ + i % delay) % size];
    }
  }
  pos_ = (pos_ + width) % size;
}

}  // namespace hushmark::dsp
