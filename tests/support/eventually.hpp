#pragma once
// Looks until a condition holds or a limit has passed: for what announces itself nowhere (a
// counter of questions, a cell another thread writes, a source's filter list). True when it
// held.

#include <chrono>
#include <functional>
#include <thread>

namespace hushmark::testing {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace hushmark::testing
