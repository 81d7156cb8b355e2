#include "dsp/censor_kernels.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

// Where the toolchain can pick code by processor at load time, the loops also get a build for
// processors with 256-bit vectors and fused multiply-add. Contraction of a separate multiply
// and add into a fused one is off in these loops by construction: the only fused operation is
// the explicit std::fma, and no other product feeds a sum.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__)
#define HUSHMARK_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define HUSHMARK_CLONES
#endif

namespace hushmark::dsp::kernels {
namespace {

// Loops run in fixed-size blocks over restrict pointers so that the compiler vectorises them
// without alias checks or a vector epilogue.
constexpr std::size_t kBlock = 16;

}  // namespace

HUSHMARK_CLONES void fill(float* x, float value, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    for (std::size_t k = 0; k < kBlock; ++k) x[i + k] = value;
  }
  for (; i < n; ++i) x[i] = value;
}

HUSHMARK_CLONES void multiply(float* __restrict x, const float* __restrict gain,
                              std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    float* __restrict xb = x + i;
    const float* __restrict gb = gain + i;
    for (std::size_t k = 0; k < kBlock; ++k) xb[k] *= gb[k];
  }
  for (; i < n; ++i) x[i] *= gain[i];
}

HUSHMARK_CLONES void scale(float* x, float gain, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    for (std::size_t k = 0; k < kBlock; ++k) x[i + k] *= gain;
  }
  for (; i < n; ++i) x[i] *= gain;
}

HUSHMARK_CLONES void add(float* __restrict x, const float* __restrict y, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    float* __restrict xb = x + i;
    const float* __restrict yb = y + i;
    for (std::size_t k = 0; k < kBlock; ++k) xb[k] += yb[k];
  }
  for (; i < n; ++i) x[i] += y[i];
}

HUSHMARK_CLONES void divide(float* x, float divisor, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    for (std::size_t k = 0; k < kBlock; ++k) x[i + k] /= divisor;
  }
  for (; i < n; ++i) x[i] /= divisor;
}

namespace {

// Envelope values are +0.0 or positive, so "e > 0" is "its bits are not 0"; choosing by a bit
// mask keeps the loops free of branches. A frame at e = 0 keeps its bits: even a product with
// exactly 1.0 would quieten a signalling not-a-number (or flush a subnormal where the thread
// treats those as zero).
inline float where_enveloped(float e, float mixed, float sample) noexcept {
  const std::uint32_t take = std::bit_cast<std::uint32_t>(e) != 0 ? ~0u : 0u;
  return std::bit_cast<float>((std::bit_cast<std::uint32_t>(mixed) & take) |
                              (std::bit_cast<std::uint32_t>(sample) & ~take));
}

}  // namespace

HUSHMARK_CLONES void attenuate(float* __restrict x, const float* __restrict envelope,
                               std::size_t n) noexcept {
  const auto mix = [](float sample, float e) {
    return where_enveloped(e, sample * (1.0f - e), sample);
  };
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    float* __restrict xb = x + i;
    const float* __restrict eb = envelope + i;
    for (std::size_t k = 0; k < kBlock; ++k) xb[k] = mix(xb[k], eb[k]);
  }
  for (; i < n; ++i) x[i] = mix(x[i], envelope[i]);
}

HUSHMARK_CLONES void beep(float* __restrict x, const float* __restrict envelope,
                          const float* __restrict tone, std::size_t n) noexcept {
  const auto mix = [](float sample, float e, float t) {
    const float added = t * e;
    return where_enveloped(e, std::fma(sample, 1.0f - e, added), sample);
  };
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    float* __restrict xb = x + i;
    const float* __restrict eb = envelope + i;
    const float* __restrict tb = tone + i;
    for (std::size_t k = 0; k < kBlock; ++k) xb[k] = mix(xb[k], eb[k], tb[k]);
  }
  for (; i < n; ++i) x[i] = mix(x[i], envelope[i], tone[i]);
}

}  // namespace hushmark::dsp::kernels
