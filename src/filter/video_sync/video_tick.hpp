#pragma once
// The filter's video tick: while some video source that video sync had to handle did not exist,
// every filter re-applies all sources about every 500 ms of its own ticks.

#include <atomic>
#include <cstdint>

namespace hushmark::obs {

inline constexpr std::uint32_t kVideoTickRetryMs = 500;

// How many milliseconds one tick counts: 16 for a time OBS gives that is not positive and
// finite, otherwise the time truncated to whole milliseconds, at least 1 and at most 500.
std::uint32_t video_tick_step_ms(float seconds) noexcept;

// Adds a tick of `seconds` to tick_ms; true (and tick_ms back at 0) when 500 ms are reached.
bool advance_video_tick(std::atomic<std::uint32_t>& tick_ms, float seconds) noexcept;

// The filter's video_tick callback, with the filter's tick counter (null: nothing). Uses the
// process-wide video sync.
void filter_video_tick(std::atomic<std::uint32_t>* tick_ms, float seconds) noexcept;

}  // namespace hushmark::obs
