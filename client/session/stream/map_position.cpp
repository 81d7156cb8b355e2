/*
 * Computes in double and clamps at both ends, so any time gives a frame.
 */
#include "client/session/stream/map_position.hpp"

#include <cmath>

#include "client/session/stream/saturating_conversion.hpp"

namespace hushmark::client {

std::uint64_t map_position(double t, std::uint64_t origin, std::uint64_t latency,
                           std::uint32_t rate) noexcept {
  double x = (t * 16000.0 + static_cast<double>(origin)) - static_cast<double>(latency);
  if (x < 0.0 || std::isnan(x)) x = 0.0;
  // With t 1.0, origin 0, latency 160 and rate 48000, x is 15840 and the frame 47520.
  return saturate_to_u64(round_half_away(x * static_cast<double>(rate) / 16000.0));
}

}  // namespace hushmark::client
