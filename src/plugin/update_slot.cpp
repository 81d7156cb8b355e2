#include "src/plugin/update_slot.hpp"

#include <utility>

namespace hushmark::obs {

void UpdateSlot::store(client::Release release) {
  std::optional<client::Release> earlier(std::move(release));
  {
    std::lock_guard lock(mutex_);
    release_.swap(earlier);
  }
  // The replaced release is freed here, outside the lock.
}

std::optional<client::Release> UpdateSlot::load() const {
  std::lock_guard lock(mutex_);
  return release_;
}

}  // namespace hushmark::obs
