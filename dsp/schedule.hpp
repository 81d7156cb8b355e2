#pragma once
// The intervals to censor, kept sorted, merged and capped, and the raised-cosine envelope they
// give over a window of output frames.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hushmark::dsp {

struct Interval {
  std::uint64_t start = 0;  // inclusive
  std::uint64_t end = 0;    // exclusive
  friend bool operator==(const Interval&, const Interval&) = default;
};

class Schedule {
 public:
  static constexpr std::size_t kMaxIntervals = 256;
  static constexpr float kPi = 3.1415927f;
  // Each raised-cosine edge lasts 5 ms; intervals 120 ms apart or closer become one.
  static constexpr double kRampSeconds = 0.005;
  static constexpr double kMergeGapSeconds = 0.12;

  explicit Schedule(std::uint32_t rate);

  // Adds [start, end) clipped to begin no earlier than now (the next output position), merging
  // it with every interval within merge_gap of it. When the list is full the earliest interval
  // is dropped, which may be the new one.
  void add(std::uint64_t start, std::uint64_t end, std::uint64_t now) noexcept;

  // Removes the intervals that end at or before frame `before`.
  void expire(std::uint64_t before) noexcept;

  // Writes the envelope of the output frames p0 .. p0 + out.size() - 1 into out. Returns false,
  // leaving out untouched, when no interval overlaps them.
  bool envelope(std::uint64_t p0, std::span<float> out) const noexcept;

  std::span<const Interval> intervals() const noexcept { return intervals_; }
  std::uint64_t ramp() const noexcept { return ramp_; }
  std::uint64_t merge_gap() const noexcept { return merge_gap_; }

 private:
  std::vector<Interval> intervals_;
  std::uint64_t ramp_;
  std::uint64_t merge_gap_;
};

}  // namespace hushmark::dsp
