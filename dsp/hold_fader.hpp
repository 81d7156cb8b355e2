#pragma once
// Fades the output to silence towards a hold position (the first frame not yet confirmed as
// heard) with a linear ramp, and back up when the hold moves away.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hushmark::dsp {

class HoldFader {
 public:
  explicit HoldFader(std::uint64_t ramp);

  // Computes the gains of the n output frames from p0 on, towards silence from `hold` on (no
  // hold: towards full gain). Returns the number of them whose target is silence; `active()`
  // tells afterwards whether apply() must run.
  std::uint64_t prepare(std::uint64_t p0, std::size_t n, std::optional<std::uint64_t> hold);

  // Makes room for the gains of windows of up to n frames; prepare() takes windows no longer
  // than what was reserved.
  void reserve(std::size_t n);

  // Multiplies samples[i] by the gain of window frame i, for i within both.
  void apply(std::span<float> samples) const noexcept;

  bool active() const noexcept { return active_; }
  std::uint64_t lookahead() const noexcept { return lookahead_; }
  float gain() const noexcept { return gain_; }
  float step() const noexcept { return step_; }

 private:
  // The window's gains in runs: a run either steps (its gains stored) or holds one value
  // (once the gain has reached its target it stays there exactly).
  struct Run {
    std::size_t from = 0, to = 0;
    bool stepping = false;
    float value = 1.0f;
  };
  void add_run(std::size_t from, std::size_t to, float target);

  std::vector<float> gains_;  // of the stepping frames; grown, never shrunk
  std::uint64_t lookahead_;
  float gain_ = 1.0f;
  float step_;
  std::array<Run, 4> runs_{};
  std::size_t run_count_ = 0;
  bool active_ = false;
};

}  // namespace hushmark::dsp
