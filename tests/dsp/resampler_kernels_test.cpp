// The converter's per-block loops in every version this processor runs, against the same sums
// worked out in double precision: the vector versions' lane shuffles (mirrored bins read
// backwards, pairs swapped, lanes gathered) and their hand-over to the scalar tail.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "dsp/fft_converter_kernels.hpp"

namespace hushmark::dsp {
namespace converter_kernels {

// GoogleTest looks PrintTo up through the argument's namespace, so this overload stands beside the
// kernels and not in the unnamed namespace below.
void PrintTo(Isa isa, std::ostream* os) {
  *os << name(isa);
}

}  // namespace converter_kernels
namespace {

using converter_kernels::Isa;

// Reproducible values in [-1, 1).
std::vector<float> noise(std::size_t n, std::uint32_t seed) {
  std::vector<float> v(n);
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly. The largest, 16777215, gives 16777215 / 8388608 - 1,
    // just under 1, so the upper end of the range stays open.
    x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  return v;
}

// Bins [from, to) of a spectrum of half_in + 1 bins. Each bin in the range has to lie within 1 to
// half_in - 1, as bin k also reads input bin half_in - k and the inputs hold bins 0 to half_in -
// 1.
struct BinsCase {
  std::string name;
  std::size_t half_in;
  std::size_t from;
  std::size_t to;
};

void PrintTo(const BinsCase& row, std::ostream* os) {
  *os << row.name;
}

class MultiplyBins : public testing::TestWithParam<std::tuple<Isa, BinsCase>> {};

TEST_P(MultiplyBins, MatchesTheComplexSum) {
  const auto& [isa, row] = GetParam();
  const std::vector<float> z = noise(2 * row.half_in, 7);
  const std::vector<float> a = noise(2 * row.half_in, 11);
  const std::vector<float> b = noise(2 * row.half_in, 13);
  // Bins outside [from, to) must stay as they were.
  constexpr float kUntouched = 1234.5f;
  std::vector<float> spectrum(2 * (row.half_in + 1), kUntouched);
  converter_kernels::multiply_bins(isa, z.data(), a.data(), b.data(), spectrum.data(), row.half_in,
                                   row.from, row.to);
  // Runs over the bin at half_in too, which no case has in its range, so a vector stored past the
  // end of the range shows up.
  for (std::size_t k = 0; k <= row.half_in; ++k) {
    const std::complex<double> got(spectrum[2 * k], spectrum[2 * k + 1]);
    if (k < row.from || k >= row.to) {
      EXPECT_EQ(got, std::complex<double>(kUntouched, kUntouched)) << "bin " << k;
      continue;
    }
    const auto at = [](const std::vector<float>& v, std::size_t i) {
      return std::complex<double>(v[2 * i], v[2 * i + 1]);
    };
    // Bin k pairs with its mirror: with half_in 37, bin 5 reads z[5] and the conjugate of z[32],
    // and bin 32 reads them the other way round.
    const std::complex<double> want =
        at(z, k) * at(a, k) + std::conj(at(z, row.half_in - k)) * at(b, k);
    // Four products of values below 1, each rounded once or twice in single precision.
    EXPECT_NEAR(got.real(), want.real(), 4e-6) << "bin " << k;
    EXPECT_NEAR(got.imag(), want.imag(), 4e-6) << "bin " << k;
  }
}

// The ranges hold 1, 3, 11, 63, 28, 185, 185 and 0 bins. UpToTheLastBin ends at k = 63, whose
// mirror is bin 1.
const BinsCase kBinsCases[] = {
    {"OneBin", 16, 1, 2},
    {"ShortOfOneVector", 16, 1, 4},
    {"VectorsAndTail", 64, 1, 12},
    {"UpToTheLastBin", 64, 1, 64},
    {"MirrorsMeetInTheMiddle", 37, 5, 33},
    {"UpperBand", 512, 327, 512},
    {"LowerBand", 512, 1, 186},
    {"Empty", 32, 9, 9},
};

std::string isa_name(Isa isa) {
  return converter_kernels::name(isa);
}

// Combine pairs each available instruction set with each row. begin() and end() come from separate
// calls, so both have to point into the same array.
INSTANTIATE_TEST_SUITE_P(Isas, MultiplyBins,
                         testing::Combine(testing::ValuesIn(converter_kernels::available().begin(),
                                                            converter_kernels::available().end()),
                                          testing::ValuesIn(kBinsCases)),
                         [](const testing::TestParamInfo<MultiplyBins::ParamType>& test) {
                           return isa_name(std::get<0>(test.param)) + "_" +
                                  std::get<1>(test.param).name;
                         });

struct InterpolationCase {
  std::string name;
  std::size_t count;
};

void PrintTo(const InterpolationCase& row, std::ostream* os) {
  *os << row.name;
}

class Interpolate : public testing::TestWithParam<std::tuple<Isa, InterpolationCase>> {};

TEST_P(Interpolate, MatchesTheWeightedSums) {
  const auto& [isa, row] = GetParam();
  constexpr std::size_t kTaps = 16;
  // The last window must fit: for 1023 outputs it starts at 2812 and ends at 2827, within the 3101
  // values made here.
  const std::vector<float> signal = noise(3 * row.count + 2 * kTaps, 17);
  const std::vector<float> weights = noise(kTaps * row.count, 19);
  // Irregular starts, as the output instants fall between the frames.
  std::vector<std::uint32_t> first(row.count);
  for (std::size_t q = 0; q < row.count; ++q) {
    // Gives the starts 0, 3, 7, 8, 12, 15, so neighbouring windows overlap by uneven amounts and a
    // kernel can't assume a fixed step.
    first[q] = static_cast<std::uint32_t>((q * 11) / 4 + q % 3);
  }
  constexpr float kUntouched = 1234.5f;
  std::vector<float> out(row.count + 1, kUntouched);
  converter_kernels::interpolate(isa, signal.data(), first.data(), weights.data(), row.count,
                                 out.data());
  for (std::size_t q = 0; q < row.count; ++q) {
    double want = 0.0;
    for (std::size_t i = 0; i < kTaps; ++i) {
      want += static_cast<double>(signal[first[q] + i]) * weights[q * kTaps + i];
    }
    EXPECT_NEAR(out[q], want, 1e-5) << "output " << q;
  }
  EXPECT_EQ(out[row.count], kUntouched);
}

// 13 leaves five outputs after a group of eight, and 1023 is odd, so it leaves a remainder for any
// even group size. With 0 the untouched value sits at out[0] and must survive.
const InterpolationCase kInterpolationCases[] = {
    {"None", 0},
    {"One", 1},
    {"Three", 3},
    {"OneVector", 8},
    {"VectorAndTail", 13},
    {"Block", 160},
    {"LongBlockWithTail", 1023},
};

INSTANTIATE_TEST_SUITE_P(Isas, Interpolate,
                         testing::Combine(testing::ValuesIn(converter_kernels::available().begin(),
                                                            converter_kernels::available().end()),
                                          testing::ValuesIn(kInterpolationCases)),
                         [](const testing::TestParamInfo<Interpolate::ParamType>& test) {
                           return isa_name(std::get<0>(test.param)) + "_" +
                                  std::get<1>(test.param).name;
                         });

// The two functions have to agree: the list starts with Scalar, and its last entry is the one that
// fastest() picks.
TEST(ConverterKernels, FastestIsTheLastAvailable) {
  const auto isas = converter_kernels::available();
  ASSERT_FALSE(isas.empty());
  EXPECT_EQ(isas.front(), Isa::Scalar);
  EXPECT_EQ(converter_kernels::fastest(), isas.back());
}

}  // namespace
}  // namespace hushmark::dsp
