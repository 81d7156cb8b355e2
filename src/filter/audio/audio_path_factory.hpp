#pragma once
// Builds a filter's audio record together with the session's ends of its channels, so that
// filter creation, the module tests and the benchmarks wire the audio path the same way.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "client/core/channel.hpp"
#include "client/core/doorbell.hpp"
#include "client/session/audio_types.hpp"
#include "src/filter/audio/audio_state.hpp"

namespace hushmark::obs {

// The session's ends of a filter's channels and the values it shares with the audio thread.
struct SessionEnds {
  client::Receiver<client::AudioChunk> chunks;
  std::shared_ptr<client::Doorbell> chunk_bell;  // rung after a chunk that reaches the threshold
  client::SharedBellThreshold bell_threshold;
  client::Sender<client::CensorSpan> spans;
  client::SharedHoldPosition hold;
  client::SharedCounter faded_frames;
  client::SharedCounter gap_count;
};

struct AudioPathParts {
  std::unique_ptr<AudioPath> path;      // its source is set once OBS has created the filter
  client::Sender<AudioConfig> configs;  // stays with the filter's settings callbacks
  SessionEnds session;
};

// Fails, with the resampler's text, when no resampler can be made for rate, or with the
// system's when the session's doorbell cannot be made.
std::expected<AudioPathParts, std::string> make_audio_path(
    std::uint32_t rate, const AudioConfig& config,
    std::size_t chunk_capacity = kAudioChannelCapacity);

}  // namespace hushmark::obs
