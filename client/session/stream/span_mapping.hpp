#pragma once
// How one connection places words on the filter's frames, and which word starts it has
// already turned into spans.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "client/session/audio_types.hpp"
#include "client/session/stream/stream_word.hpp"

namespace hushmark::client {

struct SpanMapping {
  // No word counts longer than this; a longer one is cut before padding.
  static constexpr double kLongestWordSec = 3.0;
  static constexpr double kPadBeforeSec = 0.15;
  static constexpr double kPadAfterSec = 0.25;
  // Above this many remembered starts, those more than 30 s before the newest are forgotten.
  static constexpr std::size_t kPruneAbove = 256;
  static constexpr std::int64_t kKeepCentiseconds = 3000;

  // Word start in centiseconds -> the longest clipped end (seconds) already placed for it.
  std::map<std::int64_t, double> sent_words;
  std::uint64_t latency = 0;
  std::uint32_t rate = 0;
  std::uint64_t origin = 0;

  // The span of one word, or nothing when the word is not flagged, does not start before it
  // ends, or was already placed with an end at least as late; remembers what it places.
  std::optional<CensorSpan> place(const StreamWord& word);

  // Forgets the starts more than 30 s before the newest once more than 256 are remembered.
  void prune();
};

}  // namespace hushmark::client
