#pragma once
// The beep: the 64-bit sine of the output position times the phase step, times 0.15, rounded
// to a 32-bit float. It depends only on the position, so it is continuous across buffers,
// intervals and rebuilt engines.

#include <cstddef>
#include <cstdint>

namespace hushmark::dsp {

inline constexpr double kBeepAmplitude = 0.15;
// The beep's phase advance per second: 2π × 1000 Hz.
inline constexpr double kBeepRadiansPerSecond = 6283.185307179586;

// The phase advance per frame at `rate` frames per second.
constexpr double beep_phase_step(std::uint32_t rate) noexcept {
  return kBeepRadiansPerSecond / static_cast<double>(rate);
}

// The beep sample at output position p, computed directly with the C library's sine.
float beep_tone(std::uint64_t p, double phase_step) noexcept;

// out[i] = beep_tone(p0 + i, phase_step) for i below n, bit for bit. On processors with fused
// multiply-add a vectorisable sine is tried first; a frame whose result it cannot prove to
// round to the same 32-bit value is computed with beep_tone.
void beep_tones(std::uint64_t p0, double phase_step, float* out, std::size_t n) noexcept;

}  // namespace hushmark::dsp
