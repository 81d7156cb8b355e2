#include "client/session/stream/span_mapping.hpp"

#include <algorithm>
#include <limits>

#include "client/session/stream/map_position.hpp"
#include "client/session/stream/saturating_conversion.hpp"

namespace hushmark::client {

std::optional<CensorSpan> SpanMapping::place(const StreamWord& word) {
  // Written so that a NaN time fails the test as well.
  if (!word.profane || !(word.start_sec < word.end_sec)) return std::nullopt;
  const double end = std::min(word.start_sec + kLongestWordSec, word.end_sec);
  const std::int64_t key = saturate_to_i64(round_half_away(word.start_sec * 100.0));

  auto [entry, inserted] = sent_words.try_emplace(key, end);
  if (!inserted) {
    // A repeat as long or shorter is already censored; a longer one adds its longer span,
    // which the censor engine merges with the first.
    if (entry->second >= end) return std::nullopt;
    entry->second = end;
  }
  return CensorSpan{map_position(word.start_sec - kPadBeforeSec, origin, latency, rate),
                    map_position(end + kPadAfterSec, origin, latency, rate)};
}

void SpanMapping::prune() {
  if (sent_words.size() <= kPruneAbove) return;
  const std::int64_t newest = sent_words.rbegin()->first;
  // Keys at the bottom of the range (from absurd word times) keep everything rather than wrap.
  if (newest < std::numeric_limits<std::int64_t>::min() + kKeepCentiseconds) return;
  sent_words.erase(sent_words.begin(), sent_words.lower_bound(newest - kKeepCentiseconds));
}

}  // namespace hushmark::client
