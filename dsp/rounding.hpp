#pragma once
// Integer helpers shared by the censor engine: rate-derived lengths are rounded with halves
// away from zero in double precision and converted with saturation, and frame arithmetic near
// the ends of the 64-bit range saturates instead of wrapping.

#include <cmath>
#include <cstdint>
#include <limits>

namespace hushmark::dsp {

// Halves away from zero (std::round), in double precision.
inline double round_half_away(double x) noexcept {
  return std::round(x);
}

// Negative or NaN gives 0; 2^64 or more gives 2^64 - 1.
inline std::uint64_t saturating_to_u64(double x) noexcept {
  if (!(x > 0.0)) return 0;  // also catches NaN
  if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

inline std::uint64_t round_to_u64(double x) noexcept {
  return saturating_to_u64(round_half_away(x));
}

inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  const std::uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

inline std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) noexcept {
  return a > b ? a - b : 0;
}

}  // namespace hushmark::dsp
