/*
 * Turns chunk send results into the live loop's next step, treating gaps separately only for live
 * audio.
 */
#include "client/session/live_audio_step.hpp"

#include <variant>

#include <fmt/format.h>

namespace hushmark::client {

AudioStep after_live_chunk(const ChunkSendResult& result, std::uint64_t session) {
  if (result) return AudioStep{};
  // Gaps must be handled first: std::get below throws if the cause holds anything but a
  // LiveConnectError.
  if (result.error().is_gap()) {
    return AudioStep{
        LiveEnd::reconnect_now(fmt::format("session {}: audio gap, resynchronizing", session)),
        true};
  }
  const auto& failure = std::get<LiveConnectError>(result.error().cause);
  return AudioStep{
      LiveEnd::back_off_offline(fmt::format("session {}: send failed: {}", session, failure)),
      false};
}

std::optional<LiveEnd> after_replay_chunk(const ChunkSendResult& result) {
  if (result) return std::nullopt;
  // A gap lands here too, without being counted.
  return LiveEnd::back_off_offline();
}

}  // namespace hushmark::client
