// Speed of the 16 kHz resampler against libsoxr and libsamplerate on the audio thread's job:
// stereo OBS buffers of 1024 frames in, 16 kHz mono signed 16-bit samples out, at 44.1, 48 and
// 96 kHz side by side (the argument). Every contender does the same work: the stereo mix, the
// conversion and the 16-bit samples. Time is per buffer.

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/resampler.hpp"

namespace {

constexpr std::size_t kFrames = 1024;
constexpr std::size_t kBuffers = 47;  // about one second of audio, cycled through

// Two planes of speech-band noise-like content, kBuffers * kFrames long.
struct Input {
  std::vector<float> left;
  std::vector<float> right;
  // The generator starts from a fixed seed, so each run and each contender converts identical
  // samples. The shift keeps the top 24 bits, which a float holds exactly; dividing by 2^24 and
  // taking off a half gives noise in [-0.5, 0.5). With the tone at 0.3 and the noise scaled by
  // 0.2, a sample stays within about 0.4 of zero, clear of 16-bit clipping.
  Input() : left(kBuffers * kFrames), right(kBuffers * kFrames) {
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < left.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      const float noise = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
      const double t = static_cast<double>(i) / 48000.0;
      left[i] = static_cast<float>(0.3 * std::sin(2 * 3.14159265 * 440.0 * t)) + 0.2f * noise;
      right[i] = static_cast<float>(0.3 * std::sin(2 * 3.14159265 * 3100.0 * t)) - 0.2f * noise;
    }
  }
  // A view into the stored plane, not a copy. b must stay below kBuffers, or subspan reaches past
  // the end; the benchmark loops keep it there by wrapping.
  std::span<const float> left_buffer(std::size_t b) const {
    return std::span(left).subspan(b * kFrames, kFrames);
  }
  std::span<const float> right_buffer(std::size_t b) const {
    return std::span(right).subspan(b * kFrames, kFrames);
  }
};

// Built on the first call and read-only afterwards, so the benchmarks share one copy of the
// signal.
const Input& input() {
  static const Input in;
  return in;
}

// The mix every contender starts from (the resampler does its own, the same way).
void mix(std::span<const float> left, std::span<const float> right, std::vector<float>& mono) {
  // mono is indexed, not grown, so it must already hold left.size() samples. Starting the sum at
  // -0.0f keeps the sign of zero: two planes of -0.0 give -0.0, where a start at +0.0f would give
  // +0.0.
  for (std::size_t i = 0; i < left.size(); ++i) {
    mono[i] = (-0.0f + left[i] + right[i]) / 2.0f;
  }
}

void BM_Hushmark(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  auto resampler = hushmark::dsp::Resampler::create(rate);
  if (!resampler) {
    state.SkipWithError(resampler.error().c_str());
    return;
  }
  std::vector<std::int16_t> out;
  // Room for far more than one call yields (1024 frames at 44.1 kHz come to about 372 samples), so
  // the timed loop does not measure allocations. clear() in the loop keeps this capacity.
  out.reserve(4096);
  std::size_t b = 0;
  for (auto _ : state) {
    out.clear();
    // The planes go in unmixed, since the mix is part of the resampler's own timed work.
    const std::span<const float> planes[2] = {input().left_buffer(b), input().right_buffer(b)};
    auto result = resampler->process(planes, out);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(out.data());
    b = (b + 1) % kBuffers;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}
BENCHMARK(BM_Hushmark)->Arg(44100)->Arg(48000)->Arg(96000);

void BM_SoxrHq(benchmark::State& state) {
  soxr_error_t error = nullptr;
  // Taking 16-bit output directly puts the sample conversion inside soxr_process, so no separate
  // step follows it as with libsamplerate.
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
  // Dither is extra work on the way to 16 bits that the other contenders do not do, so it is
  // switched off.
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const auto rate = static_cast<double>(state.range(0));
  soxr_t soxr = soxr_create(rate, 16000, 1, &error, &io, &quality, nullptr);
  if (error != nullptr) {
    state.SkipWithError(error);
    return;
  }
  std::vector<float> mono(kFrames);
  std::vector<std::int16_t> out(4096);
  std::size_t b = 0;
  for (auto _ : state) {
    mix(input().left_buffer(b), input().right_buffer(b), mono);
    std::size_t done = 0;
    std::size_t made = 0;
    soxr_process(soxr, mono.data(), kFrames, &done, out.data(), out.size(), &made);
    benchmark::DoNotOptimize(made);
    benchmark::DoNotOptimize(out.data());
    b = (b + 1) % kBuffers;
  }
  soxr_delete(soxr);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}
BENCHMARK(BM_SoxrHq)->Arg(44100)->Arg(48000)->Arg(96000);

// Shared body of the two libsamplerate benchmarks; converter selects the filter quality, and thus
// the cost. One SRC_STATE lives through the whole loop, so filter history carries over from buffer
// to buffer as in a live stream.
void libsamplerate(benchmark::State& state, int converter) {
  int error = 0;
  SRC_STATE* src = src_new(converter, 1, &error);
  if (src == nullptr) {
    state.SkipWithError(src_strerror(error));
    return;
  }
  std::vector<float> mono(kFrames);
  std::vector<float> converted(4096);
  std::vector<short> out(4096);
  std::size_t b = 0;
  for (auto _ : state) {
    mix(input().left_buffer(b), input().right_buffer(b), mono);
    // Zeroing leaves end_of_input at 0, which tells the library that more audio follows and it
    // must not flush its tail.
    SRC_DATA data{};
    data.data_in = mono.data();
    data.input_frames = static_cast<long>(kFrames);
    data.data_out = converted.data();
    data.output_frames = static_cast<long>(converted.size());
    // Output rate over input rate: at 48 kHz it is 1/3, so 1024 frames give about 341 samples.
    data.src_ratio = 16000.0 / static_cast<double>(state.range(0));
    src_process(src, &data);
    // Only output_frames_gen samples were written by this call; the rest of converted is left over
    // from before. The conversion is timed because the other contenders also end in 16-bit
    // samples.
    src_float_to_short_array(converted.data(), out.data(),
                             static_cast<int>(data.output_frames_gen));
    benchmark::DoNotOptimize(out.data());
    b = (b + 1) % kBuffers;
  }
  src_delete(src);
  // Items are input frames, not output samples, so dividing the reported rate by the input sample
  // rate gives the multiple of real time.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

void BM_SrcSincFastest(benchmark::State& state) {
  libsamplerate(state, SRC_SINC_FASTEST);
}
BENCHMARK(BM_SrcSincFastest)->Arg(44100)->Arg(48000)->Arg(96000);

void BM_SrcSincMedium(benchmark::State& state) {
  libsamplerate(state, SRC_SINC_MEDIUM_QUALITY);
}
BENCHMARK(BM_SrcSincMedium)->Arg(44100)->Arg(48000)->Arg(96000);

}  // namespace

BENCHMARK_MAIN();
