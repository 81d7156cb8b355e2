#include "src/filter/video_sync/video_tick.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "src/filter/video_sync/video_sync.hpp"
#include "src/lib/guard.hpp"

namespace hushmark::obs {
namespace {

// What a tick counts when OBS gives no usable time: about one frame at 60 fps.
constexpr std::uint32_t kDefaultTickMs = 16;

}  // namespace

std::uint32_t video_tick_step_ms(float seconds) noexcept {
  if (!(seconds > 0.0f) || !std::isfinite(seconds)) return kDefaultTickMs;
  const double ms = std::min(static_cast<double>(seconds) * 1000.0, double{kVideoTickRetryMs});
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::trunc(ms)));
}

bool advance_video_tick(std::atomic<std::uint32_t>& tick_ms, float seconds) noexcept {
  const std::uint32_t step = video_tick_step_ms(seconds);
  const std::uint32_t before = tick_ms.fetch_add(step, std::memory_order_relaxed);
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  const std::uint32_t sum = before > kMax - step ? kMax : before + step;
  if (sum < kVideoTickRetryMs) return false;
  tick_ms.store(0, std::memory_order_relaxed);
  return true;
}

void filter_video_tick(std::atomic<std::uint32_t>* tick_ms, float seconds) noexcept {
  guarded_call([&] {
    if (tick_ms == nullptr) return;
    VideoSync& sync = video_sync();
    if (!sync.retry_pending()) {
      tick_ms->store(0, std::memory_order_relaxed);
      return;
    }
    if (advance_video_tick(*tick_ms, seconds)) sync.reapply();
  });
}

}  // namespace hushmark::obs
