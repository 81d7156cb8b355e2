#pragma once
// The per-sample loops of the censor engine and the resampler's mix. Each is plain IEEE arithmetic
// with one rounding per operation, so every build (and every instruction set it picks at run time)
// gives the same bits.

#include <cstddef>

namespace hushmark::dsp::kernels {

// x[i] = value
void fill(float* x, float value, std::size_t n) noexcept;

// x[i] *= gain[i]
void multiply(float* x, const float* gain, std::size_t n) noexcept;

// x[i] *= gain
void scale(float* x, float gain, std::size_t n) noexcept;

// x[i] += y[i]
void add(float* x, const float* y, std::size_t n) noexcept;

// x[i] /= divisor
void divide(float* x, float divisor, std::size_t n) noexcept;

// Where e[i] > 0: x[i] = x[i] * (1 - e[i]). Frames with e = 0 are left alone.
void attenuate(float* x, const float* envelope, std::size_t n) noexcept;

// Where e[i] > 0: x[i] = fma(x[i], 1 - e[i], tone[i] * e[i]), the product rounded to 32 bits
// first. Frames with e = 0 are left alone.
void beep(float* x, const float* envelope, const float* tone, std::size_t n) noexcept;

}  // namespace hushmark::dsp::kernels
