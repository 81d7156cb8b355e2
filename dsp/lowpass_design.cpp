#include "dsp/lowpass_design.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace hushmark::dsp {
namespace {

constexpr double kPi = std::numbers::pi;

// Above this many unknowns the least-squares system gets slow to solve at build time; such
// long filters reach far more than the target with a window anyway.
constexpr std::size_t kMaxLeastSquaresUnknowns = 1024;

// Relative weight of stop-band error against pass-band error in the least-squares fit.
constexpr double kStopWeight = 3.0e4;

// Keeps the normal equations positive definite when the transition band leaves some
// directions of the coefficient space almost unconstrained.
constexpr double kRidge = 1.0e-12;

double bessel_i0(double x) {
  // Power series; converges quickly for the beta values a window needs (< 20).
  double sum = 1.0;
  double term = 1.0;
  const double q = x * x / 4.0;
  for (int k = 1; k < 200; ++k) {
    term *= q / (static_cast<double>(k) * static_cast<double>(k));
    sum += term;
    if (term < sum * 1e-17) {
      break;
    }
  }
  return sum;
}

double sinc(double x) {
  if (x == 0.0) {
    return 1.0;
  }
  return std::sin(kPi * x) / (kPi * x);
}

void normalise_dc(std::vector<double>& taps) {
  const double sum = std::accumulate(taps.begin(), taps.end(), 0.0);
  if (sum != 0.0 && std::isfinite(sum)) {
    for (double& t : taps) {
      t /= sum;
    }
  }
}

std::vector<double> kaiser_sinc(const LowpassShape& shape) {
  const std::size_t n = shape.taps;
  std::vector<double> taps(n);
  const double centre = (static_cast<double>(n) - 1.0) / 2.0;
  const double cutoff = (shape.pass_edge + shape.stop_edge) / shape.rate;  // 2 fc / rate
  // Beyond ~150 dB single-precision arithmetic sets the floor; a wider main lobe buys nothing.
  const double rejection = std::clamp(windowed_sinc_rejection_db(shape), 21.0, 150.0);
  const double beta = rejection > 50.0
                          ? 0.1102 * (rejection - 8.7)
                          : 0.5842 * std::pow(rejection - 21.0, 0.4) + 0.07886 * (rejection - 21.0);
  const double i0_beta = bessel_i0(beta);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) - centre;
    double window = 1.0;
    if (centre > 0.0) {
      const double r = t / centre;
      window = bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0_beta;
    }
    taps[i] = cutoff * sinc(cutoff * t) * window;
  }
  return taps;
}

// Integral of cos(w u) dw over [a, b].
double cos_integral(double u, double a, double b) {
  if (u == 0.0) {
    return b - a;
  }
  return (std::sin(b * u) - std::sin(a * u)) / u;
}

// Solves the symmetric positive definite system in place (Cholesky); false if it is not.
bool cholesky_solve(std::vector<double>& matrix, std::vector<double>& rhs, std::size_t m) {
  for (std::size_t j = 0; j < m; ++j) {
    double diag = matrix[j * m + j];
    for (std::size_t k = 0; k < j; ++k) {
      diag -= matrix[j * m + k] * matrix[j * m + k];
    }
    if (!(diag > 0.0)) {
      return false;
    }
    const double l_jj = std::sqrt(diag);
    matrix[j * m + j] = l_jj;
    for (std::size_t i = j + 1; i < m; ++i) {
      double v = matrix[i * m + j];
      for (std::size_t k = 0; k < j; ++k) {
        v -= matrix[i * m + k] * matrix[j * m + k];
      }
      matrix[i * m + j] = v / l_jj;
    }
  }
  for (std::size_t i = 0; i < m; ++i) {
    double v = rhs[i];
    for (std::size_t k = 0; k < i; ++k) {
      v -= matrix[i * m + k] * rhs[k];
    }
    rhs[i] = v / matrix[i * m + i];
  }
  for (std::size_t i = m; i-- > 0;) {
    double v = rhs[i];
    for (std::size_t k = i + 1; k < m; ++k) {
      v -= matrix[k * m + i] * rhs[k];
    }
    rhs[i] = v / matrix[i * m + i];
  }
  return true;
}

// Minimises  integral over the pass band of (A(w) - 1)^2  +  kStopWeight * integral over the
// stop band of A(w)^2, where A is the zero-phase amplitude of the symmetric filter. The
// normal equations have closed-form entries.
std::vector<double> least_squares(const LowpassShape& shape) {
  const std::size_t n = shape.taps;
  const bool odd = (n % 2) == 1;
  const std::size_t m = odd ? (n + 1) / 2 : n / 2;
  const double wp = 2.0 * kPi * shape.pass_edge / shape.rate;
  const double ws = 2.0 * kPi * shape.stop_edge / shape.rate;
  auto tau = [odd](std::size_t j) { return static_cast<double>(j) + (odd ? 0.0 : 0.5); };
  auto weighted = [&](double u) {
    return cos_integral(u, 0.0, wp) + kStopWeight * cos_integral(u, ws, kPi);
  };

  std::vector<double> matrix(m * m);
  std::vector<double> rhs(m);
  double trace = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      const double v = 0.5 * (weighted(tau(i) - tau(j)) + weighted(tau(i) + tau(j)));
      matrix[i * m + j] = v;
      matrix[j * m + i] = v;
    }
    trace += matrix[i * m + i];
    rhs[i] = cos_integral(tau(i), 0.0, wp);
  }
  const double ridge = kRidge * trace / static_cast<double>(m);
  for (std::size_t i = 0; i < m; ++i) {
    matrix[i * m + i] += ridge;
  }
  if (!cholesky_solve(matrix, rhs, m)) {
    return kaiser_sinc(shape);
  }

  std::vector<double> taps(n);
  if (odd) {
    const std::size_t c = n / 2;
    taps[c] = rhs[0];
    for (std::size_t j = 1; j < m; ++j) {
      taps[c + j] = taps[c - j] = rhs[j] / 2.0;
    }
  } else {
    const std::size_t c = n / 2;
    for (std::size_t j = 0; j < m; ++j) {
      taps[c + j] = taps[c - 1 - j] = rhs[j] / 2.0;
    }
  }
  return taps;
}

}  // namespace

double windowed_sinc_rejection_db(const LowpassShape& shape) {
  const double transition = (shape.stop_edge - shape.pass_edge) / shape.rate;
  return 14.36 * transition * (static_cast<double>(shape.taps) - 1.0) + 7.95;
}

std::vector<double> design_lowpass(const LowpassShape& shape) {
  if (shape.taps <= 1) {
    return std::vector<double>(shape.taps, 1.0);
  }
  const std::size_t unknowns = (shape.taps + 1) / 2;
  std::vector<double> taps = windowed_sinc_rejection_db(shape) >= kWindowedSincMinRejectionDb ||
                                     unknowns > kMaxLeastSquaresUnknowns
                                 ? kaiser_sinc(shape)
                                 : least_squares(shape);
  normalise_dc(taps);
  return taps;
}

}  // namespace hushmark::dsp
