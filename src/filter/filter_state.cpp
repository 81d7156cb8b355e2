#include "src/filter/filter_state.hpp"

namespace hushmark::obs {

FilterSettings settings_snapshot(const FilterState& state) {
  // std::mutex has no poisoned state: a holder that failed has released it on unwinding.
  std::lock_guard lock(state.settings_lock);
  return state.settings;
}

}  // namespace hushmark::obs
