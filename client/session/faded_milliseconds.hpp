#pragma once
// Frames the hold faded out, turned into whole milliseconds at the OBS sample rate, with what
// is left over carried to the next time so that nothing is lost to rounding.

#include <cstdint>

namespace hushmark::client {

struct FadedMilliseconds {
  // frames × 1000 + remainder, divided by the rate and rounded down; the largest value when
  // the exact quotient does not fit in 64 bits.
  std::uint64_t milliseconds = 0;
  // frames × 1000 + remainder − quotient × rate: always less than the rate.
  std::uint64_t remainder = 0;
  friend bool operator==(const FadedMilliseconds&, const FadedMilliseconds&) = default;
};

// Computed exactly over the full 128-bit product with 32-bit steps only, so that it builds
// the same with compilers that have no 128-bit integer type. A rate of 0 counts as 1.
FadedMilliseconds faded_milliseconds(std::uint64_t frames, std::uint64_t remainder,
                                     std::uint32_t rate) noexcept;

}  // namespace hushmark::client
