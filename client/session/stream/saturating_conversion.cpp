#include "client/session/stream/saturating_conversion.hpp"

#include <cmath>
#include <limits>

namespace hushmark::client {

namespace {
// 2^64 and 2^63 are exact in a double; every double below them converts without overflow.
constexpr double kTwoTo64 = 18446744073709551616.0;
constexpr double kTwoTo63 = 9223372036854775808.0;
}  // namespace

double round_half_away(double value) noexcept {
  return std::round(value);
}

std::uint64_t saturate_to_u64(double value) noexcept {
  if (!(value >= 0.0)) return 0;  // also NaN
  if (value >= kTwoTo64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

std::int64_t saturate_to_i64(double value) noexcept {
  if (std::isnan(value)) return 0;
  if (value >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (value < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace hushmark::client
