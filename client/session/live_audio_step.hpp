#pragma once
// What the live loop makes of the result of taking a chunk into the connection's stream.

#include <cstdint>
#include <expected>
#include <optional>

#include "client/connection/live_connect_error.hpp"
#include "client/session/live_end.hpp"
#include "client/session/stream/send_chunk_error.hpp"

namespace hushmark::client {

using ChunkSendResult = std::expected<void, SendChunkError<LiveConnectError>>;

struct AudioStep {
  // None: the loop goes on.
  std::optional<LiveEnd> end;
  // Whether the session's pending gap count for telemetry grows by one.
  bool count_gap = false;

  friend bool operator==(const AudioStep&, const AudioStep&) = default;
};

// A live chunk: a hole of more than a second renews the connection (and is reported as a gap),
// a failed send backs off; both are logged.
AudioStep after_live_chunk(const ChunkSendResult& result, std::uint64_t session);

// A chunk of the replay: any failure backs off, and nothing is logged.
std::optional<LiveEnd> after_replay_chunk(const ChunkSendResult& result);

}  // namespace hushmark::client
