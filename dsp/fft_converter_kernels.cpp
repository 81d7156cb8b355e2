#include "dsp/fft_converter_kernels.hpp"

#include <array>
#include <climits>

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

// a * b + conj(c) * d for one bin, written out: std::complex multiplication carries a slow
// path for infinities that these finite spectra never need.
void multiply_bins_scalar(const float* z, const float* a, const float* b, float* spectrum,
                          std::size_t half_in, std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to; ++k) {
    const float* zk = z + 2 * k;
    const float* m = z + 2 * (half_in - k);
    const float* g = a + 2 * k;
    const float* h = b + 2 * k;
    spectrum[2 * k] = zk[0] * g[0] - zk[1] * g[1] + m[0] * h[0] + m[1] * h[1];
    spectrum[2 * k + 1] = zk[0] * g[1] + zk[1] * g[0] + m[0] * h[1] - m[1] * h[0];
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
std::size_t multiply_bins_sse2(const float* z, const float* a, const float* b, float* spectrum,
                               std::size_t half_in, std::size_t from, std::size_t to) {
  const __m128 flip_real = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
  const __m128 flip_imag = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
  std::size_t k = from;
  for (; k + 2 <= to; k += 2) {
    // Two bins per step, each as (re, im) lanes; the mirrors run backwards.
    const __m128 zk = _mm_loadu_ps(z + 2 * k);
    const __m128 zm_pair = _mm_loadu_ps(z + 2 * (half_in - k - 1));
    const __m128 zm = _mm_shuffle_ps(zm_pair, zm_pair, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128 gk = _mm_loadu_ps(a + 2 * k);
    const __m128 gm = _mm_loadu_ps(b + 2 * k);
    // zk * gk = (zr gr - zi gi, zr gi + zi gr)
    const __m128 zk_re = _mm_shuffle_ps(zk, zk, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 zk_im = _mm_shuffle_ps(zk, zk, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128 gk_swap = _mm_shuffle_ps(gk, gk, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 first =
        _mm_add_ps(_mm_mul_ps(zk_re, gk), _mm_xor_ps(_mm_mul_ps(zk_im, gk_swap), flip_real));
    // conj(zm) * gm = (zr gr + zi gi, zr gi - zi gr)
    const __m128 zm_re = _mm_shuffle_ps(zm, zm, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 zm_im = _mm_shuffle_ps(zm, zm, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128 gm_swap = _mm_shuffle_ps(gm, gm, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 second =
        _mm_add_ps(_mm_mul_ps(zm_re, gm), _mm_xor_ps(_mm_mul_ps(zm_im, gm_swap), flip_imag));
    _mm_storeu_ps(spectrum + 2 * k, _mm_add_ps(first, second));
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
HUSHMARK_TARGET_AVX2 std::size_t multiply_bins_avx2(const float* z, const float* a, const float* b,
                                                    float* spectrum, std::size_t half_in,
                                                    std::size_t from, std::size_t to) {
  // Four bins at once. Each complex product takes the real and imaginary parts of z (or of
  // the mirror m) broadcast across their pair and the gain's pair swapped; the fused
  // add-subtracts give the products' signs. The gains are read as they are stored: laying
  // them out pre-swapped saves shuffles but doubles their share of the first-level cache,
  // which the transforms then miss, and is slower overall.
  const __m256i reverse = _mm256_setr_epi32(6, 7, 4, 5, 2, 3, 0, 1);  // the mirrors run backwards
  std::size_t k = from;
  for (; k + 4 <= to; k += 4) {
    const __m256 zk = _mm256_loadu_ps(z + 2 * k);
    const __m256 m = _mm256_permutevar8x32_ps(_mm256_loadu_ps(z + 2 * (half_in - k - 3)), reverse);
    const __m256 g = _mm256_loadu_ps(a + 2 * k);
    const __m256 h = _mm256_loadu_ps(b + 2 * k);
    // z g = (zr gr - zi gi, zr gi + zi gr)
    const __m256 own = _mm256_fmaddsub_ps(
        _mm256_moveldup_ps(zk), g,
        _mm256_mul_ps(_mm256_movehdup_ps(zk), _mm256_permute_ps(g, _MM_SHUFFLE(2, 3, 0, 1))));
    // conj(m) h = (mr hr + mi hi, mr hi - mi hr)
    const __m256 mirror = _mm256_fmsubadd_ps(
        _mm256_moveldup_ps(m), h,
        _mm256_mul_ps(_mm256_movehdup_ps(m), _mm256_permute_ps(h, _MM_SHUFFLE(2, 3, 0, 1))));
    _mm256_storeu_ps(spectrum + 2 * k, _mm256_add_ps(own, mirror));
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

void multiply_bins(Isa isa, const float* z, const float* a, const float* b, float* spectrum,
                   std::size_t half_in, std::size_t from, std::size_t to) {
  std::size_t k = from;
  switch (isa) {
    case Isa::Avx2Fma:
#ifdef HUSHMARK_AVX2
      k = multiply_bins_avx2(z, a, b, spectrum, half_in, k, to);
#endif
      [[fallthrough]];
    case Isa::Sse2:
#ifdef HUSHMARK_SSE2
      k = multiply_bins_sse2(z, a, b, spectrum, half_in, k, to);
#endif
      [[fallthrough]];
    case Isa::Scalar:
      break;
  }
  multiply_bins_scalar(z, a, b, spectrum, half_in, k, to);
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
