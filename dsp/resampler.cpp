#include "dsp/resampler.hpp"

#include <algorithm>
#include <utility>

#include "dsp/censor_kernels.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace hushmark::dsp {
namespace {

void convert_pcm16(const float* __restrict src, std::int16_t* __restrict dst, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
  // The same steps as to_pcm16, four lanes at a time: NaN lanes masked to 0, clamp, scale,
  // truncate; packing cannot saturate as every value is within +-32767.
  const __m128 low = _mm_set1_ps(-1.0f);
  const __m128 high = _mm_set1_ps(1.0f);
  const __m128 full_scale = _mm_set1_ps(32767.0f);
  for (; i + 8 <= n; i += 8) {
    __m128 a = _mm_loadu_ps(src + i);
    __m128 b = _mm_loadu_ps(src + i + 4);
    a = _mm_and_ps(a, _mm_cmpord_ps(a, a));
    b = _mm_and_ps(b, _mm_cmpord_ps(b, b));
    a = _mm_mul_ps(_mm_min_ps(_mm_max_ps(a, low), high), full_scale);
    b = _mm_mul_ps(_mm_min_ps(_mm_max_ps(b, low), high), full_scale);
    const __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), packed);
  }
#endif
  for (; i < n; ++i) {
    dst[i] = to_pcm16(src[i]);
  }
}

// The stereo mix in one pass, bit for bit what mix() does for two planes: (a + b) * 0.5.
void mix_pair(const float* __restrict a, const float* __restrict b, std::size_t n,
              float* __restrict mono) {
  std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
  const __m128 half = _mm_set1_ps(0.5f);
  for (; i + 4 <= n; i += 4) {
    _mm_storeu_ps(mono + i, _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)), half));
  }
#endif
  for (; i < n; ++i) {
    mono[i] = (a[i] + b[i]) * 0.5f;
  }
}

// Frames [from, from + n) of the planes mixed to mono into `mono`: per frame the 32-bit sum
// -0.0 + plane 0 + plane 1 + ... in plane order, divided by the plane count. -0.0 + x is x for
// every x (+0.0 included), so the sum starts from plane 0 itself; dividing by a power of two
// is exactly multiplying by its reciprocal.
void mix(std::span<const std::span<const float>> planes, std::size_t from, std::size_t n,
         float* mono) {
  if (planes.size() == 2) {
    mix_pair(planes[0].data() + from, planes[1].data() + from, n, mono);
    return;
  }
  std::copy_n(planes.front().data() + from, n, mono);
  for (std::size_t p = 1; p < planes.size(); ++p) {
    kernels::add(mono, planes[p].data() + from, n);
  }
  const std::size_t count = planes.size();
  if (count == 1) {
    return;
  }
  const float divisor = static_cast<float>(count);
  if ((count & (count - 1)) == 0) {
    kernels::scale(mono, 1.0f / divisor, n);
  } else {
    kernels::divide(mono, divisor, n);
  }
}

}  // namespace

std::string to_string(const ResamplerError& error) {
  switch (error.kind) {
    case ResamplerError::Kind::Buffer:
      return fmt::format("resampler buffer: {}", error.error);
    case ResamplerError::Kind::Resample:
      break;
  }
  return fmt::format("resampler: {}", error.error);
}

std::expected<FftConverter, std::string> Resampler::make_converter(std::uint32_t input_rate) {
  const std::size_t chunk = input_rate / 100;
  const std::size_t sub_chunks = std::max<std::size_t>(1, input_rate / 25600);
  return FftConverter::create(input_rate, kOutputRate, chunk, sub_chunks);
}

std::expected<Resampler, std::string> Resampler::create(std::uint32_t input_rate) {
  auto converter = make_converter(input_rate);
  if (!converter) {
    return std::unexpected(std::move(converter.error()));
  }
  return Resampler(std::move(*converter), input_rate);
}

Resampler::Resampler(FftConverter converter, std::uint32_t input_rate)
    : converter_(std::move(converter)),
      input_(converter_.chunk(), 0.0f),
      output_(converter_.max_output(), 0.0f),
      chunk_(converter_.chunk()),
      latency_(converter_.latency()),
      input_rate_(input_rate) {}

std::expected<void, ResamplerError> Resampler::process(
    std::span<const std::span<const float>> planes, std::vector<std::int16_t>& out) {
  if (planes.empty() || planes.front().empty()) {
    return {};
  }
  const std::size_t frames = planes.front().size();
  for (std::size_t p = 1; p < planes.size(); ++p) {
    if (planes[p].size() < frames) {
      return std::unexpected(
          ResamplerError{ResamplerError::Kind::Buffer,
                         fmt::format("channel {} holds {} frames, channel 0 holds {}", p,
                                     planes[p].size(), frames)});
    }
  }
  std::size_t v = 0;
  while (v < frames) {
    const std::size_t run = std::min(frames - v, input_.size() - filled_);
    mix(planes, v, run, input_.data() + filled_);
    filled_ += run;
    v += run;
    if (filled_ == input_.size()) {
      filled_ = 0;
      if (auto converted = convert_chunk(out); !converted) {
        return converted;
      }
    }
  }
  return {};
}

std::expected<void, ResamplerError> Resampler::convert_chunk(std::vector<std::int16_t>& out) {
  auto converted = converter_.process(input_, output_);
  if (!converted) {
    return std::unexpected(
        ResamplerError{ResamplerError::Kind::Resample, std::move(converted.error())});
  }
  const std::size_t m = *converted;
  const std::size_t start = out.size();
  out.resize(start + m);
  convert_pcm16(output_.data(), out.data() + start, m);
  produced_ += m;
  return {};
}

}  // namespace hushmark::dsp
