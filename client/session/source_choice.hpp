#pragma once
// Which ready source a pass of a combined wait serves. Each pass starts its search at a
// randomly chosen source and takes the first ready one from there on, wrapping around, so no
// source that stays ready is starved by another.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace hushmark::client {

// The live loop's sources.
enum class LoopSource : std::size_t {
  Cancellation,
  Message,
  Audio,
  Watchdog,
  Ping,
  Telemetry,
  ReconnectDeadline,
  Account,
  Settings,
};
inline constexpr std::size_t kLoopSources = 9;
using ReadySources = std::bitset<kLoopSources>;

inline void mark_ready(ReadySources& ready, LoopSource source) {
  ready.set(static_cast<std::size_t>(source));
}

// The first ready index at or after `start` (taken modulo N), wrapping around; none when
// nothing is ready.
template <std::size_t N>
std::optional<std::size_t> first_ready_from(const std::bitset<N>& ready, std::size_t start) {
  if constexpr (N == 0) {
    return std::nullopt;
  } else {
    for (std::size_t i = 0; i < N; ++i) {
      const std::size_t at = (start + i) % N;
      if (ready.test(at)) return at;
    }
    return std::nullopt;
  }
}

inline std::optional<LoopSource> choose_source(const ReadySources& ready, std::size_t start) {
  const auto at = first_ready_from(ready, start);
  if (!at) return std::nullopt;
  return static_cast<LoopSource>(*at);
}

// The random start of each pass: a small, fast, non-cryptographic generator (SplitMix64).
class PassStart {
 public:
  explicit PassStart(std::uint64_t seed) noexcept : state_(seed) {}
  // Seeded from the clock and the generator's own address, different for every session.
  PassStart() noexcept;

  // Uniform in [0, count); 0 when count is 0.
  std::size_t next(std::size_t count) noexcept;

 private:
  std::uint64_t state_;
};

}  // namespace hushmark::client
