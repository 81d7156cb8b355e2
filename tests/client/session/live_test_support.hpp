#pragma once
// What the live-loop decision tests share: readable failure output for the decisions' values,
// and streams that have taken in a given stretch of audio.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "client/session/audio_types.hpp"
#include "client/session/live_end.hpp"
#include "client/session/session_config.hpp"
#include "client/session/stream/audio_stream.hpp"
#include "tests/client/session/policy/outcome_printing.hpp"

namespace hushmark::client {

inline void PrintTo(const CensorSpan& span, std::ostream* out) {
  *out << "[" << span.start << ", " << span.end << ")";
}

inline void PrintTo(const LiveEnd& end, std::ostream* out) {
  std::visit(
      [out](const auto& how) {
        using T = std::decay_t<decltype(how)>;
        if constexpr (std::is_same_v<T, SessionOutcome>) {
          PrintTo(how, out);
        } else if constexpr (std::is_same_v<T, LiveEnd::BackOffOffline>) {
          *out << "BackOffOffline";
        } else if constexpr (std::is_same_v<T, LiveEnd::AuthExpired>) {
          *out << "AuthExpired";
        } else {
          *out << "Refused(" << to_string(how.reason) << ")";
        }
      },
      end.how);
  if (!end.warning.empty()) *out << " warning \"" << end.warning << "\"";
}

}  // namespace hushmark::client

namespace hushmark::client::testing {

inline const std::chrono::steady_clock::time_point kT0{std::chrono::hours(1000)};

// A 48 kHz stream without resampler latency, unless told otherwise.
inline AudioStream make_stream(SessionConfig config = {}, bool progress = true,
                               std::uint64_t latency = 0, std::uint32_t rate = 48000) {
  return AudioStream(latency, rate, std::move(config), progress, kT0);
}

// `count` samples at `position`, each sample its own position's low bits, so that the audio
// that reached a stream can be told from the silence that filled a hole.
inline AudioChunk chunk_at(std::uint64_t position, std::size_t count) {
  AudioChunk chunk{position, std::vector<std::int16_t>(count)};
  for (std::size_t i = 0; i < count; ++i) {
    chunk.samples[i] = static_cast<std::int16_t>(((position + i) % 32000) + 1);
  }
  return chunk;
}

// Takes in `samples` contiguous samples from `origin` on.
inline void take_audio(AudioStream& stream, std::uint64_t origin, std::size_t samples) {
  (void)stream.take_chunk(chunk_at(origin, samples));
}

}  // namespace hushmark::client::testing
