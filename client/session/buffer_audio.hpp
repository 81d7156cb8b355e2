#pragma once
// Taking the filter's audio into the replay queue while the session is not live.

#include "client/session/session.hpp"

namespace hushmark::client {

// A chunk is waiting, or the channel is closed and drained (which the next take reports).
bool audio_ready(const Session& session);

// Takes one chunk into the replay queue, stamped with the session's clock; false when the
// channel is closed and drained (the filter is gone), true otherwise.
bool buffer_one_chunk(Session& session);

}  // namespace hushmark::client
