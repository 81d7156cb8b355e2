// The mapping from seconds on a connection's stream to the filter's frames.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "client/session/stream/map_position.hpp"

namespace hushmark::client {
namespace {

// Checks map_position against a table of exact frames. The expected value is (t * 16000 + origin -
// latency) * rate / 16000, rounded with halves up and clamped to the unsigned 64-bit range. The
// rows cover ordinary times, the rounding of halves, and inputs that fall before the stream, are
// not finite or exceed the range.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

struct MapCase {
  const char* name;
  double t;
  // Counted in 16 kHz samples, like the latency, and not in output frames: with rate 48000 an
  // origin of 48000 adds 144000 frames.
  std::uint64_t origin;
  std::uint64_t latency;
  std::uint32_t rate;
  // Counted at the output rate, unlike the origin and latency.
  std::uint64_t frame;
};
void PrintTo(const MapCase& c, std::ostream* out) {
  *out << c.name;
}

class MapPosition : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapPosition, GivesTheFilterFrame) {
  const MapCase& c = GetParam();
  EXPECT_EQ(map_position(c.t, c.origin, c.latency, c.rate), c.frame);
}

// With origin and latency together, (13600 + 48000 - 80) * 3 = 184560, so both are applied before
// the rate. At 96 kHz a sample is six frames: (8000 - 160) * 6 = 47040. A sum below zero clamps to
// 0, as in -32000 + 1000. NaN gives 0 even though the origin alone would map well past it.
INSTANTIATE_TEST_SUITE_P(Values, MapPosition,
                         ::testing::Values(
                             // (0.85 * 16000 - 80) * 3 and (1.65 * 16000 - 80) * 3.
                             MapCase{"PaddedWordStart", 0.85, 0, 80, 48000, 40560},
                             MapCase{"PaddedWordEnd", 1.65, 0, 80, 48000, 78960},
                             MapCase{"OriginShiftsTheStream", 0.0, 48000, 0, 16000, 48000},
                             MapCase{"OriginAndLatency", 0.85, 48000, 80, 48000, 184560},
                             MapCase{"SameRateIsSampleCount", 1.0, 0, 0, 16000, 16000},
                             MapCase{"At44100", 1.0, 0, 0, 44100, 44100},
                             MapCase{"At96000", 0.5, 0, 160, 96000, 47040},
                             // x * rate / 16000 = 0.5, 1.5, 2.5: halves go up, not to even.
                             MapCase{"HalfRoundsUp", 0.0, 1, 0, 8000, 1},
                             MapCase{"OddHalfRoundsUp", 0.0, 3, 0, 8000, 2},
                             MapCase{"EvenHalfRoundsUp", 0.0, 5, 0, 8000, 3},
                             MapCase{"BeforeLatencyIsFrameZero", 0.0, 0, 80, 48000, 0},
                             MapCase{"NegativeTimeIsFrameZero", -2.0, 1000, 0, 48000, 0},
                             MapCase{"NaNIsFrameZero", kNaN, 48000, 80, 48000, 0},
                             MapCase{"MinusInfinityIsFrameZero", -kInf, 48000, 80, 48000, 0},
                             MapCase{"InfinitySaturates", kInf, 0, 80, 48000, kU64Max},
                             MapCase{"HugeTimeSaturates", 1e300, 0, 0, 48000, kU64Max},
                             MapCase{"HugeOriginSaturates", 10.0, kU64Max, 0, 96000, kU64Max},
                             MapCase{"RateZero", 5.0, 0, 0, 0, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace hushmark::client
