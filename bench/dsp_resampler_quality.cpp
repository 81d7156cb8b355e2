// Conversion quality of the 16 kHz resampler beside libsoxr and libsamplerate.
//
// For each input rate and converter it prints:
//   ripple: peak-to-peak spread, in dB, of the gains of tones from 50 Hz to 7 kHz;
//   alias:  over tones from 8.5 kHz to the input Nyquist frequency (full scale), the strongest
//           spectral line of the 16 kHz output, in dB relative to a full-scale tone. The input
//           has no content below 8 kHz, so every line of the output is aliasing or artefact;
//           the level exactly at the folded frequency is printed beside it. Probes are 20 Hz
//           apart up to 9.5 kHz and 125 Hz apart above.
// Everything is measured in the steady state (the first samples are dropped), over 2^15
// output samples with a Kaiser window whose side lobes lie far below the levels measured.
// Ours is measured at the converter's float output: the 16-bit step after it quantises at
// -90 dB relative to full scale, which would hide the figures this is about.

#include <fftw3.h>
#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/resampler.hpp"

namespace {

constexpr double kOutputRate = 16000.0;
constexpr std::size_t kAnalysis = std::size_t{1} << 15;  // output samples analysed
constexpr std::size_t kSettle = 4096;                    // output samples dropped first
constexpr std::size_t kFeed = 1024;                      // frames per call, as OBS gives

enum class Kind { Ours, SoxrHq, SrcFastest, SrcMedium };

const char* name(Kind kind) {
  switch (kind) {
    case Kind::Ours:
      return "hushmark";
    case Kind::SoxrHq:
      return "soxr HQ";
    case Kind::SrcFastest:
      return "src SINC_FASTEST";
    case Kind::SrcMedium:
      return "src SINC_MEDIUM";
  }
  return "?";
}

// Converts a whole signal in kFeed-frame calls; returns the output stream.
std::vector<float> convert(Kind kind, std::uint32_t rate, const std::vector<float>& in) {
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(static_cast<double>(in.size()) * kOutputRate / rate) + 4096);
  if (kind == Kind::Ours) {
    auto conv = hushmark::dsp::Resampler::make_converter(rate);
    if (!conv) {
      std::fprintf(stderr, "converter: %s\n", conv.error().c_str());
      return out;
    }
    std::vector<float> buffer(conv->max_output());
    for (std::size_t pos = 0; pos + conv->chunk() <= in.size(); pos += conv->chunk()) {
      auto n = conv->process(std::span(in).subspan(pos, conv->chunk()), buffer);
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
    }
  } else if (kind == Kind::SoxrHq) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_t soxr = soxr_create(rate, kOutputRate, 1, &error, &io, &quality, nullptr);
    std::vector<float> buffer(4096);
    for (std::size_t pos = 0; pos < in.size(); pos += kFeed) {
      const std::size_t len = std::min(kFeed, in.size() - pos);
      std::size_t done = 0;
      std::size_t made = 0;
      soxr_process(soxr, in.data() + pos, len, &done, buffer.data(), buffer.size(), &made);
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(made));
    }
    soxr_delete(soxr);
  } else {
    int error = 0;
    SRC_STATE* src =
        src_new(kind == Kind::SrcFastest ? SRC_SINC_FASTEST : SRC_SINC_MEDIUM_QUALITY, 1, &error);
    std::vector<float> buffer(4096);
    for (std::size_t pos = 0; pos < in.size(); pos += kFeed) {
      SRC_DATA data{};
      data.data_in = in.data() + pos;
      data.input_frames = static_cast<long>(std::min(kFeed, in.size() - pos));
      data.data_out = buffer.data();
      data.output_frames = static_cast<long>(buffer.size());
      data.src_ratio = kOutputRate / rate;
      src_process(src, &data);
      out.insert(out.end(), buffer.begin(), buffer.begin() + data.output_frames_gen);
    }
    src_delete(src);
  }
  return out;
}

// Kaiser window (beta 24: side lobes below -200 dB) normalised to unit coherent gain.
const std::vector<double>& window() {
  static const std::vector<double> w = [] {
    std::vector<double> v(kAnalysis);
    const double beta = 24.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < kAnalysis; ++i) {
      const double r = 2.0 * static_cast<double>(i) / (kAnalysis - 1) - 1.0;
      v[i] = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - r * r))) /
             std::cyl_bessel_i(0.0, beta);
      sum += v[i];
    }
    for (double& x : v) {
      x /= sum;
    }
    return v;
  }();
  return w;
}

// Amplitude of the component at `freq` (windowed, evaluated in double precision).
double amplitude_at(const std::vector<float>& signal, double freq) {
  const std::vector<double>& w = window();
  std::complex<double> acc = 0.0;
  const double step = 2.0 * std::numbers::pi * freq / kOutputRate;
  for (std::size_t i = 0; i < kAnalysis; ++i) {
    acc += w[i] * signal[kSettle + i] * std::polar(1.0, -step * static_cast<double>(i));
  }
  return 2.0 * std::abs(acc);
}

// Amplitude of the strongest line anywhere in the band, windowed FFT in double precision.
double strongest_line(const std::vector<float>& signal) {
  const std::vector<double>& w = window();
  std::vector<double> in(kAnalysis);
  for (std::size_t i = 0; i < kAnalysis; ++i) {
    in[i] = w[i] * signal[kSettle + i];
  }
  // A plain DFT by the definition would take minutes; a float FFT's error (~1e-7 of the
  // input's norm) is far below the levels measured here.
  std::vector<float> fin(in.begin(), in.end());
  std::vector<std::complex<float>> fout(kAnalysis / 2 + 1);
  fftwf_plan plan =
      fftwf_plan_dft_r2c_1d(static_cast<int>(kAnalysis), fin.data(),
                            reinterpret_cast<fftwf_complex*>(fout.data()), FFTW_ESTIMATE);
  fftwf_execute(plan);
  fftwf_destroy_plan(plan);
  double best = 0.0;
  for (const auto& bin : fout) {
    best = std::max(best, 2.0 * static_cast<double>(std::abs(bin)));
  }
  return best;
}

std::vector<float> tone(std::uint32_t rate, double freq, double amplitude) {
  const std::size_t frames = static_cast<std::size_t>((kSettle + kAnalysis + 2048) *
                                                      static_cast<double>(rate) / kOutputRate);
  std::vector<float> v(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    v[i] = static_cast<float>(
        amplitude * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate));
  }
  return v;
}

double db(double x) {
  return 20.0 * std::log10(std::max(x, 1e-30));
}

void measure(Kind kind, std::uint32_t rate) {
  double lowest = 1e9;
  double highest = -1e9;
  for (double f = 50.0; f <= 7000.0; f += 50.0) {
    const double gain = db(amplitude_at(convert(kind, rate, tone(rate, f, 0.5)), f) / 0.5);
    lowest = std::min(lowest, gain);
    highest = std::max(highest, gain);
  }
  double worst_line = -1e9;
  double worst_folded = -1e9;
  double worst_line_at = 0.0;
  const double nyquist = rate / 2.0;
  std::vector<double> probes;
  // Finely just above 8.5 kHz, where a filter's stop band is weakest, then coarser.
  for (double f = 8500.0; f < nyquist - 10.0; f += f < 9500.0 ? 20.0 : 125.0) {
    probes.push_back(f);
  }
  if (nyquist > 8500.0) {
    probes.push_back(nyquist - 10.0);
  }
  for (double f : probes) {
    const std::vector<float> out = convert(kind, rate, tone(rate, f, 1.0));
    double folded = std::fmod(f, kOutputRate);
    if (folded > kOutputRate / 2.0) {
      folded = kOutputRate - folded;
    }
    const double line = db(strongest_line(out));
    if (line > worst_line) {
      worst_line = line;
      worst_line_at = f;
    }
    worst_folded = std::max(worst_folded, db(amplitude_at(out, folded)));
  }
  if (probes.empty()) {
    std::printf("%6u Hz  %-17s ripple %7.4f dB (target <= 0.1)   alias: no input above 8.5 kHz\n",
                rate, name(kind), highest - lowest);
  } else {
    std::printf(
        "%6u Hz  %-17s ripple %7.4f dB (target <= 0.1)   alias %7.1f dB at %5.0f Hz, "
        "at folded freq %7.1f dB (target <= -90)\n",
        rate, name(kind), highest - lowest, worst_line, worst_line_at, worst_folded);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::uint32_t> rates = {44100, 48000, 96000};
  if (argc > 1) {
    rates.clear();
    for (int i = 1; i < argc; ++i) {
      rates.push_back(static_cast<std::uint32_t>(std::stoul(argv[i])));
    }
  }
  for (std::uint32_t rate : rates) {
    for (Kind kind : {Kind::Ours, Kind::SoxrHq, Kind::SrcFastest, Kind::SrcMedium}) {
      measure(kind, rate);
    }
  }
  return 0;
}
