#pragma once
// Rounding and float-to-integer conversions for stream times: a time that arrives from the
// service may be anything a JSON number can be, so every conversion saturates instead of
// overflowing.

#include <cstdint>

namespace hushmark::client {

// Nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3); NaN and infinities stay.
double round_half_away(double value) noexcept;

// Negative values and NaN give 0, values of 2^64 or more the largest value.
std::uint64_t saturate_to_u64(double value) noexcept;

// NaN gives 0, values beyond either end of the range that end.
std::int64_t saturate_to_i64(double value) noexcept;

}  // namespace hushmark::client
