#include "dsp/fft_converter_kernels.hpp"

#include <array>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#include <xmmintrin.h>
#define HUSHMARK_SSE2 1
#endif

// The AVX2 versions are built into every x86-64 build with GCC or Clang and only run where
// the processor reports both AVX2 and FMA.
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define HUSHMARK_AVX2 1
#define HUSHMARK_TARGET_AVX2 __attribute__((target("avx2,fma")))
#endif

namespace hushmark::dsp::converter_kernels {
namespace {

constexpr std::size_t kTaps = 16;

void multiply_bins_scalar(const float* z, const float* gains, std::size_t bins, float* spectrum,
                          std::size_t half_in, std::size_t from, std::size_t to) {
  const float* first = gains;
  const float* second = gains + 2 * bins;
  const float* third = gains + 4 * bins;
  const float* fourth = gains + 6 * bins;
  for (std::size_t k = from; k < to; ++k) {
    const float* zk = z + 2 * k;
    const float* m = z + 2 * (half_in - k);
    const std::size_t at = 2 * k;
    spectrum[at] = zk[0] * first[at] + zk[1] * second[at] + m[0] * third[at] + m[1] * fourth[at];
    spectrum[at + 1] = zk[1] * first[at + 1] + zk[0] * second[at + 1] + m[1] * third[at + 1] +
                       m[0] * fourth[at + 1];
  }
}

void interpolate_scalar(const float* signal, const std::uint32_t* first, const float* weights,
                        std::size_t from, std::size_t count, float* out) {
  for (std::size_t q = from; q < count; ++q) {
    const float* z = signal + first[q];
    const float* w = weights + q * kTaps;
    float sum = 0.0f;
    for (std::size_t i = 0; i < kTaps; ++i) {
      sum += z[i] * w[i];
    }
    out[q] = sum;
  }
}

#ifdef HUSHMARK_SSE2
// Returns the first bin left for the scalar loop.
std::size_t multiply_bins_sse2(const float* z, const float* gains, std::size_t bins,
                               float* spectrum, std::size_t half_in, std::size_t from,
                               std::size_t to) {
  const float* first = gains;
  const float* second = gains + 2 * bins;
  const float* third = gains + 4 * bins;
  const float* fourth = gains + 6 * bins;
  std::size_t k = from;
  for (; k + 2 <= to; k += 2) {
    // Two bins per step, each as (re, im) lanes; the mirrors run backwards.
    const __m128 zk = _mm_loadu_ps(z + 2 * k);
    const __m128 zk_swap = _mm_shuffle_ps(zk, zk, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 pair = _mm_loadu_ps(z + 2 * (half_in - k - 1));
    const __m128 m = _mm_shuffle_ps(pair, pair, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128 m_swap = _mm_shuffle_ps(pair, pair, _MM_SHUFFLE(0, 1, 2, 3));
    const std::size_t at = 2 * k;
    const __m128 own = _mm_add_ps(_mm_mul_ps(zk, _mm_loadu_ps(first + at)),
                                  _mm_mul_ps(zk_swap, _mm_loadu_ps(second + at)));
    const __m128 mirror = _mm_add_ps(_mm_mul_ps(m, _mm_loadu_ps(third + at)),
                                     _mm_mul_ps(m_swap, _mm_loadu_ps(fourth + at)));
    _mm_storeu_ps(spectrum + at, _mm_add_ps(own, mirror));
  }
  return k;
}

std::size_t interpolate_sse2(const float* signal, const std::uint32_t* first, const float* weights,
                             std::size_t count, float* out) {
  // Four output samples at a time: each sums its 16 products into one vector, and one
  // transpose adds the four vectors' lanes together.
  const auto products = [&](std::size_t at) {
    const float* z = signal + first[at];
    const float* w = weights + at * kTaps;
    const __m128 a = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(z), _mm_loadu_ps(w)),
                                _mm_mul_ps(_mm_loadu_ps(z + 8), _mm_loadu_ps(w + 8)));
    const __m128 b = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(z + 4), _mm_loadu_ps(w + 4)),
                                _mm_mul_ps(_mm_loadu_ps(z + 12), _mm_loadu_ps(w + 12)));
    return _mm_add_ps(a, b);
  };
  std::size_t q = 0;
  for (; q + 4 <= count; q += 4) {
    __m128 s0 = products(q);
    __m128 s1 = products(q + 1);
    __m128 s2 = products(q + 2);
    __m128 s3 = products(q + 3);
    _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
    _mm_storeu_ps(out + q, _mm_add_ps(_mm_add_ps(s0, s1), _mm_add_ps(s2, s3)));
  }
  return q;
}
#endif

#ifdef HUSHMARK_AVX2
HUSHMARK_TARGET_AVX2 std::size_t multiply_bins_avx2(const float* z, const float* gains,
                                                    std::size_t bins, float* spectrum,
                                                    std::size_t half_in, std::size_t from,
                                                    std::size_t to) {
  const float* first = gains;
  const float* second = gains + 2 * bins;
  const float* third = gains + 4 * bins;
  const float* fourth = gains + 6 * bins;
  // The four mirrors of bins k..k+3 lie backwards in memory: reverse the pairs, and reverse
  // them with each pair swapped.
  const __m256i reverse = _mm256_setr_epi32(6, 7, 4, 5, 2, 3, 0, 1);
  const __m256i reverse_swapped = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  std::size_t k = from;
  for (; k + 4 <= to; k += 4) {
    const __m256 zk = _mm256_loadu_ps(z + 2 * k);
    const __m256 zk_swap = _mm256_permute_ps(zk, _MM_SHUFFLE(2, 3, 0, 1));
    const __m256 run = _mm256_loadu_ps(z + 2 * (half_in - k - 3));
    const __m256 m = _mm256_permutevar8x32_ps(run, reverse);
    const __m256 m_swap = _mm256_permutevar8x32_ps(run, reverse_swapped);
    const std::size_t at = 2 * k;
    __m256 sum = _mm256_mul_ps(zk, _mm256_loadu_ps(first + at));
    sum = _mm256_fmadd_ps(zk_swap, _mm256_loadu_ps(second + at), sum);
    sum = _mm256_fmadd_ps(m, _mm256_loadu_ps(third + at), sum);
    sum = _mm256_fmadd_ps(m_swap, _mm256_loadu_ps(fourth + at), sum);
    _mm256_storeu_ps(spectrum + at, sum);
  }
  return k;
}

// One output sample's 16 products, summed pairwise into eight lanes.
HUSHMARK_TARGET_AVX2 inline __m256 interpolation_products(const float* z, const float* w) {
  const __m256 low = _mm256_mul_ps(_mm256_loadu_ps(z), _mm256_loadu_ps(w));
  return _mm256_fmadd_ps(_mm256_loadu_ps(z + 8), _mm256_loadu_ps(w + 8), low);
}

HUSHMARK_TARGET_AVX2 std::size_t interpolate_avx2(const float* signal, const std::uint32_t* first,
                                                  const float* weights, std::size_t count,
                                                  float* out) {
  // Eight output samples at a time: each sums its 16 products into one vector; three rounds
  // of pairwise adds gather the eight vectors' lanes.
  const auto products = [&](std::size_t at) HUSHMARK_TARGET_AVX2 {
    return interpolation_products(signal + first[at], weights + at * kTaps);
  };
  std::size_t q = 0;
  for (; q + 8 <= count; q += 8) {
    // Each 128-bit half of s0123 holds outputs q..q+3 summed over that half's lanes.
    const __m256 s01 = _mm256_hadd_ps(products(q), products(q + 1));
    const __m256 s23 = _mm256_hadd_ps(products(q + 2), products(q + 3));
    const __m256 s45 = _mm256_hadd_ps(products(q + 4), products(q + 5));
    const __m256 s67 = _mm256_hadd_ps(products(q + 6), products(q + 7));
    const __m256 s0123 = _mm256_hadd_ps(s01, s23);
    const __m256 s4567 = _mm256_hadd_ps(s45, s67);
    const __m256 low_halves = _mm256_permute2f128_ps(s0123, s4567, 0x20);
    const __m256 high_halves = _mm256_permute2f128_ps(s0123, s4567, 0x31);
    _mm256_storeu_ps(out + q, _mm256_add_ps(low_halves, high_halves));
  }
  return q;
}

bool runs_avx2_fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#endif

struct Available {
  std::array<Isa, 3> list{};
  std::size_t count = 0;
  Available() {
    list[count++] = Isa::Scalar;
#ifdef HUSHMARK_SSE2
    list[count++] = Isa::Sse2;
#endif
#ifdef HUSHMARK_AVX2
    if (runs_avx2_fma()) {
      list[count++] = Isa::Avx2Fma;
    }
#endif
  }
};

const Available& available_isas() {
  static const Available isas;
  return isas;
}

}  // namespace

const char* name(Isa isa) {
  switch (isa) {
    case Isa::Scalar:
      return "scalar";
    case Isa::Sse2:
      return "sse2";
    case Isa::Avx2Fma:
      return "avx2_fma";
  }
  return "unknown";
}

std::span<const Isa> available() {
  const Available& isas = available_isas();
  return std::span(isas.list.data(), isas.count);
}

Isa fastest() {
  return available().back();
}

void bin_gains(const float* a, const float* b, std::size_t bins, float* gains) {
  float* first = gains;
  float* second = gains + 2 * bins;
  float* third = gains + 4 * bins;
  float* fourth = gains + 6 * bins;
  for (std::size_t k = 0; k < bins; ++k) {
    const float ar = a[2 * k];
    const float ai = a[2 * k + 1];
    const float br = b[2 * k];
    const float bi = b[2 * k + 1];
    first[2 * k] = ar;
    first[2 * k + 1] = ar;
    second[2 * k] = -ai;
    second[2 * k + 1] = ai;
    third[2 * k] = br;
    third[2 * k + 1] = -br;
    fourth[2 * k] = bi;
    fourth[2 * k + 1] = bi;
  }
}

void multiply_bins(Isa isa, const float* z, const float* gains, std::size_t bins, float* spectrum,
                   std::size_t half_in, std::size_t from, std::size_t to) {
  std::size_t k = from;
  switch (isa) {
    case Isa::Avx2Fma:
#ifdef HUSHMARK_AVX2
      k = multiply_bins_avx2(z, gains, bins, spectrum, half_in, k, to);
#endif
      [[fallthrough]];
    case Isa::Sse2:
#ifdef HUSHMARK_SSE2
      k = multiply_bins_sse2(z, gains, bins, spectrum, half_in, k, to);
#endif
      [[fallthrough]];
    case Isa::Scalar:
      break;
  }
  multiply_bins_scalar(z, gains, bins, spectrum, half_in, k, to);
}

void interpolate(Isa isa, const float* signal, const std::uint32_t* first, const float* weights,
                 std::size_t count, float* out) {
  std::size_t q = 0;
  switch (isa) {
    case Isa::Avx2Fma:
#ifdef HUSHMARK_AVX2
      q = interpolate_avx2(signal, first, weights, count, out);
      break;
#endif
      [[fallthrough]];
    case Isa::Sse2:
#ifdef HUSHMARK_SSE2
      q = interpolate_sse2(signal, first, weights, count, out);
#endif
      [[fallthrough]];
    case Isa::Scalar:
      break;
  }
  interpolate_scalar(signal, first, weights, q, count, out);
}

}  // namespace hushmark::dsp::converter_kernels
