#pragma once
// The queued audio that a connection's stream has not taken in yet.
//
// Chunks that arrive while the replay is being sent join the replay queue but not the stream;
// the first live chunk after them would find a hole, which the stream fills with silence. That
// audio never reaches the recognizer, yet its progress over the silence would move the hold
// past it, so unchecked audio would pass as checked. So after the replay, and before each live
// chunk, the loop sends the queued chunks this selection names until the stream has caught up
// (asking again after each send: the queue may have moved meanwhile). They are live audio by
// then: their results count as a live chunk's, and they are not pushed to the queue again. In
// the steady state the queue's newest chunk ends where the stream does, and nothing is sent.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <ranges>
#include <type_traits>

#include "client/session/audio_types.hpp"
#include "client/session/stream/audio_stream.hpp"

namespace hushmark::client {

struct UnsentAudio {
  // The chunks from this index on are still to send, in order; the count of queued chunks when
  // the stream has caught up.
  std::size_t first = 0;
  // The leading samples of the first of them that the stream has already. AudioStream's
  // send_chunk skips them by itself, so the whole chunk may be passed.
  std::size_t skip = 0;

  bool caught_up(std::size_t queued) const noexcept { return first >= queued; }
  friend bool operator==(const UnsentAudio&, const UnsentAudio&) = default;
};

template <class Chunks>
concept QueuedChunks =
    std::ranges::random_access_range<const Chunks> && std::ranges::sized_range<const Chunks> &&
    std::is_same_v<std::ranges::range_value_t<const Chunks>, AudioChunk>;

// `queued` oldest first and contiguous, as the replay queue keeps them (a span, a vector or a
// deque); `expected` the 16 kHz position of the stream's next sample, which only matters once
// the stream has its origin: before that, every queued chunk is still to send.
template <QueuedChunks Chunks>
UnsentAudio unsent_audio(const Chunks& queued, std::uint64_t expected, bool has_origin) noexcept {
  if (!has_origin) return UnsentAudio{};
  const auto end_of = [](const AudioChunk& chunk) noexcept {
    const std::uint64_t count = chunk.samples.size();
    return count > std::numeric_limits<std::uint64_t>::max() - chunk.position
               ? std::numeric_limits<std::uint64_t>::max()
               : chunk.position + count;
  };
  const auto size = static_cast<std::size_t>(std::ranges::size(queued));
  const auto at = [&queued](std::size_t i) -> const AudioChunk& {
    return std::ranges::begin(
        queued)[static_cast<std::ranges::range_difference_t<const Chunks>>(i)];
  };
  // From the newest end backwards: once the stream has caught up, which is the steady state of
  // a live connection, the newest chunk ends where the stream ends and nothing more is read.
  std::size_t first = size;
  while (first > 0 && end_of(at(first - 1)) > expected) --first;
  if (first == size) return UnsentAudio{first, 0};
  const AudioChunk& chunk = at(first);
  const std::size_t skip =
      expected > chunk.position ? static_cast<std::size_t>(expected - chunk.position) : 0;
  return UnsentAudio{first, skip};
}

template <QueuedChunks Chunks>
UnsentAudio unsent_audio(const Chunks& queued, const AudioStream& stream) noexcept {
  return unsent_audio(queued, stream.expected(), stream.has_origin());
}

}  // namespace hushmark::client
