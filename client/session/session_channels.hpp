#pragma once
// A filter's side of its session: the session's ends of the two channels and the values the
// audio thread shares with it.

#include <cstdint>
#include <memory>

#include "client/core/channel.hpp"
#include "client/core/doorbell.hpp"
#include "client/session/audio_types.hpp"

namespace hushmark::client {

struct SessionChannels {
  Sender<CensorSpan> spans;
  Receiver<AudioChunk> audio;
  // Rung by the audio thread after a chunk that reaches `bell_threshold`: wait on it, never park
  // on `audio` (whose wake-up would make the audio thread post to the run time), then take what
  // the channel holds.
  std::shared_ptr<Doorbell> audio_bell;
  SharedHoldPosition hold;
  // Frames the hold faded out, and timestamp gaps that rebuilt the censor engine; the audio
  // thread adds, the session takes them for telemetry.
  SharedCounter faded_frames;
  SharedCounter gaps;
  // The resampler's latency in 16 kHz samples and the OBS sample rate.
  std::uint64_t latency = 0;
  std::uint32_t rate = 0;
  // Where the audio thread starts ringing `audio_bell` again; shared with it.
  SharedBellThreshold bell_threshold = std::make_shared<BellThreshold>();
};

}  // namespace hushmark::client
