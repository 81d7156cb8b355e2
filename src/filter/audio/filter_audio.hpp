#pragma once
// The filter's audio callback: delays and censors one OBS buffer in place and feeds the
// session the 16 kHz copy, without ever waiting for the session.

#include <obs.h>

#include "src/filter/audio/audio_state.hpp"

namespace hushmark::obs {

// Timestamps further than this from the expected one start the engine afresh.
inline constexpr std::uint64_t kTimestampGapNs = 250'000'000;

// Returns audio, processed in place; after an internal failure as it then stands.
obs_audio_data* filter_audio(AudioPath* path, obs_audio_data* audio) noexcept;

// The work on one buffer after the parent has been looked at: everything filter_audio does
// under the audio lock, with no call into OBS.
void process_audio_buffer(AudioPath& path, obs_audio_data& audio, bool parent_muted);

}  // namespace hushmark::obs
