// A confirmed frame raises the shared hold, never lowers it, and never sets a hold of none.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "client/session/stream/raise_hold.hpp"

namespace hushmark::client {
namespace {

// Stores a starting value in a HoldPosition, calls raise_hold once and reads the value back. The
// cell is a signed 64-bit number while frames are unsigned, so the table also covers frames that
// the cell cannot represent.
constexpr std::int64_t kLargestCell = std::numeric_limits<std::int64_t>::max();

struct RaiseCase {
  const char* name;
  // May be HoldPosition::kNoHold, which means there is no hold to raise; 0 is a real hold and does
  // rise.
  std::int64_t cell;
  std::uint64_t frame;
  std::int64_t after;
};
void PrintTo(const RaiseCase& c, std::ostream* out) {
  *out << c.name;
}

class RaiseHold : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(RaiseHold, MovesOnlyUp) {
  HoldPosition hold;
  hold.store(GetParam().cell);
  raise_hold(hold, GetParam().frame);
  EXPECT_EQ(hold.load(), GetParam().after);
}

// The largest unsigned frame must clamp to 2^63 - 1. Converted directly to the signed type it
// would become -1, which compares below a hold of 0 and would leave it unraised. With no hold set,
// even that frame changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Values, RaiseHold,
    ::testing::Values(RaiseCase{"NoneStaysNone", HoldPosition::kNoHold, 40560,
                                HoldPosition::kNoHold},
                      RaiseCase{"NoneStaysNoneForTheLargestFrame", HoldPosition::kNoHold,
                                std::numeric_limits<std::uint64_t>::max(), HoldPosition::kNoHold},
                      RaiseCase{"ZeroRises", 0, 40560, 40560},
                      RaiseCase{"HigherRises", 40560, 78960, 78960},
                      RaiseCase{"LowerIsIgnored", 78960, 40560, 78960},
                      RaiseCase{"EqualIsKept", 40560, 40560, 40560},
                      RaiseCase{"BeyondTheCellIsItsLargest", 0,
                                std::numeric_limits<std::uint64_t>::max(), kLargestCell},
                      RaiseCase{"LargestCellStays", kLargestCell, 1, kLargestCell}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace hushmark::client
