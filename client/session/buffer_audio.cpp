/*
 * Moves audio from the session's channel into its replay queue, one chunk per call.
 */
#include "client/session/buffer_audio.hpp"

#include <utility>

namespace hushmark::client {

bool audio_ready(const Session& session) {
  const auto& audio = session.channels.audio;
  return audio.size() > 0 || audio.finished();
}

bool buffer_one_chunk(Session& session) {
  if (auto chunk = session.channels.audio.try_receive()) {
    session.replay.push(std::move(*chunk), session.timings.now());
    return true;
  }
  // An empty channel that is still open also gives true.
  return !session.channels.audio.finished();
}

}  // namespace hushmark::client
