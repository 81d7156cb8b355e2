#pragma once

#include <cstddef>
#include <vector>

namespace hushmark::dsp {

// A linear-phase low-pass to design: `taps` coefficients at `rate`, flat up to `pass_edge`,
// rejecting from `stop_edge` to rate / 2 (both in Hz).
struct LowpassShape {
  std::size_t taps = 1;
  double rate = 1.0;
  double pass_edge = 0.0;
  double stop_edge = 0.0;
};

// Stop-band rejection, in dB, a windowed sinc of this length reaches over the given transition.
// The designer switches to a least-squares fit below `kWindowedSincMinRejectionDb`.
double windowed_sinc_rejection_db(const LowpassShape& shape);
inline constexpr double kWindowedSincMinRejectionDb = 125.0;

// Coefficients symmetric about (taps - 1) / 2, summing to 1 (unit gain at DC).
// Long filters are Kaiser-windowed sincs; short ones, where a window cannot reach the
// rejection, are a weighted least-squares fit, which trades pass-band flatness (still far
// inside 0.1 dB) for much deeper stop-band rejection at the same length.
std::vector<double> design_lowpass(const LowpassShape& shape);

}  // namespace hushmark::dsp
