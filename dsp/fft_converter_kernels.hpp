#pragma once
// The converter's per-block loops: the spectral multiply of the packed bins by the filter's
// gains and the interpolation of the output instants. Each comes as plain scalar code, as
// SSE2 and as AVX2 with fused multiply-add; the converter takes the fastest the processor
// runs. The versions differ only in rounding (the fused one rounds once per product and sum),
// far below the converter's noise floor.

#include <cstddef>
#include <cstdint>
#include <span>

namespace hushmark::dsp::converter_kernels {

enum class Isa {
  Scalar,
  Sse2,
  Avx2Fma,
};

const char* name(Isa isa);

// Every version this build and this processor can run, slowest first.
std::span<const Isa> available();

// The last of available(), found once per process.
Isa fastest();

// spectrum[k] = z[k] a[k] + conj(z[half_in - k]) b[k] for k in [from, to), 0 < from <= to <=
// half_in, every array interleaved complex: the packed bins times the filter's gains.
void multiply_bins(Isa isa, const float* z, const float* a, const float* b, float* spectrum,
                   std::size_t half_in, std::size_t from, std::size_t to);

// out[q] = sum over i < 16 of signal[first[q] + i] * weights[16 q + i], for q < count.
void interpolate(Isa isa, const float* signal, const std::uint32_t* first, const float* weights,
                 std::size_t count, float* out);

}  // namespace hushmark::dsp::converter_kernels
