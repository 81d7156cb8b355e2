#pragma once
// The newest delay's worth of contiguous 16 kHz audio the filter handed to the session, kept
// whether the session is live or waiting, so that a new connection can start by sending it.
// It belongs to the session's task alone.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "client/session/audio_types.hpp"

namespace hushmark::client {

// The delay in 16 kHz samples: seconds (with their fraction) × 16000 in 64-bit floating point,
// cut toward zero; a negative delay gives 0 and one beyond the 64-bit range the largest value.
std::uint64_t delay_in_samples(std::chrono::nanoseconds delay) noexcept;

class ReplayQueue {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Empty, with no arrival yet, keeping `limit` samples.
  explicit ReplayQueue(std::uint64_t limit = 0) noexcept : limit_(limit) {}

  // Keeps a chunk that arrived at `now`. A chunk that does not start exactly where the newest
  // one ends (a gap or an overlap: the filter dropped audio) empties the queue first. Then the
  // oldest chunks that end at or before (newest end − limit) are dropped: the queue holds the
  // newest `limit` samples of the run, widened to whole chunks at the old end.
  void push(AudioChunk chunk, TimePoint now);

  // A new limit from a new delay, trimmed at once; a larger one keeps what is queued.
  void set_delay(std::chrono::nanoseconds delay);

  // A copy of every chunk, oldest first: what a new connection sends first.
  std::vector<AudioChunk> snapshot() const;

  const std::deque<AudioChunk>& chunks() const noexcept { return chunks_; }
  // When the newest chunk was pushed; none before the first one.
  std::optional<TimePoint> last_arrival() const noexcept { return last_arrival_; }
  std::uint64_t limit() const noexcept { return limit_; }

 private:
  void trim();

  std::deque<AudioChunk> chunks_;
  std::optional<TimePoint> last_arrival_;
  std::uint64_t limit_ = 0;
};

}  // namespace hushmark::client
