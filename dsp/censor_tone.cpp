#include "dsp/censor_tone.hpp"

#include <cmath>
#include <utility>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace hushmark::dsp {

float beep_tone(std::uint64_t p, double phase_step) noexcept {
  return static_cast<float>(std::sin(static_cast<double>(p) * phase_step) * kBeepAmplitude);
}

namespace {

void reference_tones(std::uint64_t p0, double phase_step, float* out, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) out[i] = beep_tone(p0 + i, phase_step);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define HUSHMARK_FAST_TONE 1

// Why the fast path gives the same bits as beep_tone:
// - x = p × phase_step is the same product in the same precision (p below 2^53, so the
//   double position is exact either way). x is only ever used as a product operand and as the
//   addend of an explicit fma, so it is never fused away.
// - Reduction by q = nearest(x × 2/π) against π/2 split into three doubles, each step one
//   fused operation: for x below 2^31 the reduced r is within 2e-16 of x − qπ/2, |r| < 0.8.
// - Taylor series to r^17 (sine) and r^16 (cosine): truncation below 3e-18, evaluation
//   error a few units of 2^-53. So |s − sin x| < 1e-15 and the C library's sine is within
//   a few units of 2^-53 too; times 0.15, the two products differ by far less than kMargin.
// - Rounding to float is monotonic: when y − kMargin and y + kMargin round to the same float,
//   so does every value between them, the library's product included. Otherwise (near a
//   rounding boundary, near a zero of the sine, or x out of range) the frame is recomputed
//   with beep_tone.
constexpr double kMargin = 1e-13;
constexpr double kLimit = 2147483648.0;  // 2^31
constexpr double kTwoOverPi = 0.63661977236758134308;
constexpr double kPio2_1 = 1.5707963267948966;  // π/2 in three parts
constexpr double kPio2_2 = 6.123233995736766e-17;
constexpr double kPio2_3 = -1.4973849048591698e-33;

// Four frames at a time with 256-bit vectors. The reduction's fused operations are explicit
// intrinsics; the only plain product that the compiler may fuse with a following sum is
// y ± kMargin, whose bracket holds either way.
#define HUSHMARK_AVX2 __attribute__((target("arch=x86-64-v3")))

HUSHMARK_AVX2 inline __m256d c(double v) noexcept {
  return _mm256_set1_pd(v);
}

// Horner's rule in r2, from the highest coefficient down.
template <std::size_t N>
HUSHMARK_AVX2 inline __m256d poly(__m256d r2, const double (&k)[N]) noexcept {
  __m256d acc = _mm256_set1_pd(k[N - 1]);
  [&]<std::size_t... I>(std::index_sequence<I...>) HUSHMARK_AVX2 {
    ((acc = _mm256_fmadd_pd(acc, r2, _mm256_set1_pd(k[N - 2 - I]))), ...);
  }
  (std::make_index_sequence<N - 1>{});
  return acc;
}

constexpr double kSine[] = {
    -1.0 / 6.0,        1.0 / 120.0,        -1.0 / 5040.0,          1.0 / 362880.0,
    -1.0 / 39916800.0, 1.0 / 6227020800.0, -1.0 / 1307674368000.0, 1.0 / 355687428096000.0};
constexpr double kCosine[] = {-0.5,
                              1.0 / 24.0,
                              -1.0 / 720.0,
                              1.0 / 40320.0,
                              -1.0 / 3628800.0,
                              1.0 / 479001600.0,
                              -1.0 / 87178291200.0,
                              1.0 / 20922789888000.0};

HUSHMARK_AVX2 void fast_tones(std::uint64_t p0, double phase_step, float* out,
                              std::size_t n) noexcept {
  const __m256d step = c(phase_step);
  __m256d position = _mm256_add_pd(c(static_cast<double>(p0)), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));

  for (std::size_t i = 0; i < n; i += 4) {
    const __m256d x = _mm256_mul_pd(position, step);
    position = _mm256_add_pd(position, c(4.0));
    const __m256d in_range = _mm256_cmp_pd(x, c(kLimit), _CMP_LT_OQ);  // false for NaN
    const __m256d nearest = _mm256_round_pd(_mm256_mul_pd(x, c(kTwoOverPi)),
                                            _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d q = _mm256_and_pd(nearest, in_range);
    __m256d r = _mm256_fnmadd_pd(q, c(kPio2_1), x);
    r = _mm256_fnmadd_pd(q, c(kPio2_2), r);
    r = _mm256_fnmadd_pd(q, c(kPio2_3), r);
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d sp = poly(r2, kSine);
    const __m256d sine = _mm256_fmadd_pd(_mm256_mul_pd(r, r2), sp, r);
    const __m256d cp = poly(r2, kCosine);
    const __m256d cosine = _mm256_fmadd_pd(r2, cp, c(1.0));

    const __m256i quadrant = _mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(q));
    const __m256i odd = _mm256_cmpeq_epi64(_mm256_and_si256(quadrant, _mm256_set1_epi64x(1)),
                                           _mm256_set1_epi64x(1));
    const __m256i negate = _mm256_slli_epi64(_mm256_and_si256(quadrant, _mm256_set1_epi64x(2)), 62);
    __m256d v = _mm256_blendv_pd(sine, cosine, _mm256_castsi256_pd(odd));
    v = _mm256_xor_pd(v, _mm256_castsi256_pd(negate));

    const __m256d y = _mm256_mul_pd(v, c(kBeepAmplitude));
    const __m128 lo = _mm256_cvtpd_ps(_mm256_sub_pd(y, c(kMargin)));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_add_pd(y, c(kMargin)));
    const int same = _mm_movemask_ps(
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(lo), _mm_castps_si128(hi))));
    const int proven = same & _mm256_movemask_pd(in_range);

    const std::size_t count = n - i < 4 ? n - i : 4;
    if (count == 4 && proven == 0xF) {
      _mm_storeu_ps(out + i, lo);
      continue;
    }
    alignas(16) float value[4];
    _mm_store_ps(value, lo);
    for (std::size_t k = 0; k < count; ++k) {
      out[i + k] = (proven >> k) & 1 ? value[k] : beep_tone(p0 + i + k, phase_step);
    }
  }
}

bool has_fma() noexcept {
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return supported;
}
#endif

}  // namespace

void beep_tones(std::uint64_t p0, double phase_step, float* out, std::size_t n) noexcept {
#ifdef HUSHMARK_FAST_TONE
  // Positions must stay exact as doubles when counted up from p0.
  if (has_fma() && p0 < (std::uint64_t{1} << 52) && n < (std::size_t{1} << 40)) {
    fast_tones(p0, phase_step, out, n);
    return;
  }
#endif
  reference_tones(p0, phase_step, out, n);
}

}  // namespace hushmark::dsp
