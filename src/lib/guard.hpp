#pragma once
// The last net at the OBS boundary: nothing may unwind into OBS.

#include <functional>
#include <utility>

namespace hushmark::obs {

// Logs "internal error in a filter callback" (target obs_hushmark::filter).
void report_internal_error() noexcept;

// Runs body and returns its result, or neutral after an exception escaped it.
template <class Body, class T>
T guarded_call(Body&& body, T neutral) noexcept {
  try {
    return std::invoke(std::forward<Body>(body));
  } catch (...) {
    report_internal_error();
    return neutral;
  }
}

// For callbacks whose neutral result is nothing.
template <class Body>
void guarded_call(Body&& body) noexcept {
  try {
    std::invoke(std::forward<Body>(body));
  } catch (...) {
    report_internal_error();
  }
}

}  // namespace hushmark::obs
