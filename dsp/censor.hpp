#pragma once
// The censor engine: delays the output planes of each audio buffer, beeps or mutes the
// scheduled intervals and fades out audio at and beyond the hold position, all in one frame
// numbering that lasts for the filter's life.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dsp/delay_line.hpp"
#include "dsp/hold_fader.hpp"
#include "dsp/schedule.hpp"

namespace hushmark::dsp {

class Censor {
 public:
  static constexpr std::size_t kMaxCensoredPlanes = 8;

  // origin: the frame number of the first frame fed in, so that a rebuilt engine carries on
  // the numbering (and the beep phase) of the one it replaces.
  Censor(std::size_t channels, std::uint64_t delay, std::uint32_t rate, bool mute,
         std::uint64_t origin);

  // Growing the delay inserts silence before the oldest buffered frame; shrinking drops the
  // oldest frames. Neither the inserted silence nor anything already played out is censored.
  void set_delay(std::uint64_t delay);

  // [start, end) in the frame numbering; a part already played out is dropped.
  void add_interval(std::uint64_t start, std::uint64_t end) noexcept;

  // Runs one buffer in place; only the first 8 planes are censored. Returns the number of
  // frames whose fade target was silence.
  std::uint64_t process(std::span<const std::span<float>> planes);

  std::uint64_t position() const noexcept { return position_; }
  std::uint64_t delay() const noexcept { return delay_line_.delay(); }
  std::uint64_t emitted() const noexcept { return emitted_; }
  double phase_step() const noexcept { return phase_step_; }
  // The output position of the next frame to leave.
  std::uint64_t next_output() const noexcept;

  const DelayLine& delay_line() const noexcept { return delay_line_; }
  const Schedule& schedule() const noexcept { return schedule_; }
  const HoldFader& fader() const noexcept { return fader_; }

  // Written directly by the audio path between calls. hold: the first output frame to fade
  // out; none lets every frame pass.
  bool mute;
  std::optional<std::uint64_t> hold;

 private:
  void mix(std::span<const std::span<float>> planes, std::size_t first, std::uint64_t p0,
           std::size_t n);
  // Sizes every scratch buffer for buffers of `frames` frames at once.
  void reserve_scratch(std::size_t frames);

  DelayLine delay_line_;
  Schedule schedule_;
  HoldFader fader_;
  std::vector<float> envelope_;  // grown, never shrunk
  std::vector<float> tones_;     // the beep of each window frame; grown, never shrunk
  double phase_step_;
  std::uint64_t emitted_;  // output frames below it are never censored or faded
  std::uint64_t position_;
};

}  // namespace hushmark::dsp
