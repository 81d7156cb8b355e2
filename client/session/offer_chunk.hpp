#pragma once
// How the audio thread hands its session a chunk: into the channel without waiting, then the
// doorbell when the chunk reaches the session's threshold. Safe on OBS's audio thread: the
// channel's try_send never waits and the ring is one write to a kernel object.

#include <cstdint>
#include <utility>

#include "client/core/channel.hpp"
#include "client/core/doorbell.hpp"
#include "client/session/audio_types.hpp"

namespace hushmark::client {

// True when it rang. A full or closed channel drops the chunk, which the session sees as a hole
// in the positions, and rings nothing.
inline bool offer_chunk(Sender<AudioChunk>& audio, const BellThreshold& threshold, Doorbell& bell,
                        AudioChunk chunk) {
  const std::uint64_t end = chunk.position + chunk.samples.size();
  if (!audio.try_send(std::move(chunk)) || !threshold.wants_ring(end)) return false;
  bell.ring();
  return true;
}

}  // namespace hushmark::client
