#include "dsp/schedule.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/censor_kernels.hpp"
#include "dsp/rounding.hpp"

namespace hushmark::dsp {

Schedule::Schedule(std::uint32_t rate)
    : ramp_(round_to_u64(kRampSeconds * static_cast<double>(rate))),
      merge_gap_(round_to_u64(kMergeGapSeconds * static_cast<double>(rate))) {
  // Reserved once so that adding never allocates on the audio thread.
  intervals_.reserve(kMaxIntervals);
}

void Schedule::add(std::uint64_t start, std::uint64_t end, std::uint64_t now) noexcept {
  std::uint64_t s = std::max(start, now);
  std::uint64_t e = end;
  if (s >= e) return;  // already gone from the output

  const auto meets = [&](const Interval& iv) {
    return iv.start <= saturating_add(e, merge_gap_) && s <= saturating_add(iv.end, merge_gap_);
  };
  // Indexes rather than iterators: the list shifts under the erasures below.
  std::size_t first = 0;
  while (first < intervals_.size() && !meets(intervals_[first])) ++first;
  if (first < intervals_.size()) {
    s = std::min(s, intervals_[first].start);
    e = std::max(e, intervals_[first].end);
    // Absorb the later intervals the grown one reaches, compacting the survivors in order.
    std::size_t kept = first;
    for (std::size_t i = first + 1; i < intervals_.size(); ++i) {
      if (meets(intervals_[i])) {
        s = std::min(s, intervals_[i].start);
        e = std::max(e, intervals_[i].end);
      } else {
        intervals_[kept++] = intervals_[i];
      }
    }
    intervals_.resize(kept);
  }

  std::size_t at = 0;
  while (at < intervals_.size() && intervals_[at].start < s) ++at;
  if (intervals_.size() == kMaxIntervals) {
    // Full: the earliest of the 257 goes. Done before inserting so the capacity is never
    // exceeded.
    if (at == 0) return;
    intervals_.erase(intervals_.begin());
    --at;
  }
  intervals_.insert(intervals_.begin() + static_cast<std::ptrdiff_t>(at), Interval{s, e});
}

void Schedule::expire(std::uint64_t before) noexcept {
  std::erase_if(intervals_, [&](const Interval& iv) { return iv.end <= before; });
}

bool Schedule::envelope(std::uint64_t p0, std::span<float> out) const noexcept {
  const std::uint64_t p_end = saturating_add(p0, out.size());
  const float ramp = static_cast<float>(ramp_);
  bool any = false;
  for (const Interval& iv : intervals_) {
    if (iv.start >= p_end) break;  // sorted by start: nothing later overlaps
    if (iv.end <= p0) continue;
    if (!any) {
      std::fill(out.begin(), out.end(), 0.0f);
      any = true;
    }
    const std::uint64_t from = std::max(iv.start, p0);
    const std::uint64_t to = std::min(iv.end, p_end);
    // Only the edges need the cosine: frames at least `ramp` from both ends are at 1.0.
    const auto edge = [&](std::uint64_t lo, std::uint64_t hi) {
      for (std::uint64_t p = lo; p < hi; ++p) {
        const std::uint64_t d = std::min(p - iv.start, iv.end - 1 - p);
        float value = 1.0f;
        if (d < ramp_) {
          value = 0.5f - 0.5f * std::cos(((static_cast<float>(d) + 0.5f) / ramp) * kPi);
        }
        out[static_cast<std::size_t>(p - p0)] = value;
      }
    };
    const std::uint64_t flat_from = std::clamp(saturating_add(iv.start, ramp_), from, to);
    const std::uint64_t flat_to = std::clamp(saturating_sub(iv.end, ramp_), flat_from, to);
    edge(from, flat_from);
    kernels::fill(out.data() + (flat_from - p0), 1.0f, flat_to - flat_from);
    edge(flat_to, to);
  }
  return any;
}

}  // namespace hushmark::dsp
