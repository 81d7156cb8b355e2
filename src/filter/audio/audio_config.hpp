#pragma once
// What the settings callbacks tell the audio thread, through the filter's audio-settings queue.

#include <cstdint>

namespace hushmark::obs {

// What the settings callbacks tell the audio thread.
struct AudioConfig {
  std::uint64_t delay_samples = 0;  // at sample_rate
  std::uint32_t sample_rate = 0;    // the OBS rate read when the filter was created
  bool mute = false;

  friend bool operator==(const AudioConfig&, const AudioConfig&) = default;
};

}  // namespace hushmark::obs
