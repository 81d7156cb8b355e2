#include "src/filter/filter_state.hpp"

namespace hushmark::obs {

FilterSettings settings_snapshot(const FilterState& state) {
  // std::mutex has no poisoned state: a holder that failed has released it on unwinding.
  std::lock_guard lock(state.settings_lock);
  return state.settings;
}

void set_entry_values(VideoSyncEntry& entry, const FilterSettings& settings) {
  entry.video_source = settings.video_source;
  entry.delay_ms = video_delay_ms(settings.delay);
}

}  // namespace hushmark::obs
