// The hold cell the session writes and the audio thread reads: a signed frame whose negative
// values mean "no hold", read and written as an optional frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "client/session/audio_types.hpp"

namespace hushmark::client {
namespace {

// 2^63 - 1, the highest frame the signed cell can hold.
constexpr std::int64_t kLargestCell = std::numeric_limits<std::int64_t>::max();

// A raw cell value and the frame a reader must see for it, with nullopt for no hold.
struct CellCase {
  const char* name;
  std::int64_t cell;
  std::optional<std::uint64_t> frame;
};

class HoldPositionCell : public ::testing::TestWithParam<CellCase> {};

// Writes the raw cell directly, bypassing set_frame, so reading is tested apart from writing. Zero
// is a real frame; the sign alone separates a hold from none.
TEST_P(HoldPositionCell, ReadsAsAnOptionalFrame) {
  HoldPosition hold;
  hold.store(GetParam().cell);
  EXPECT_EQ(hold.frame(), GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(
    Values, HoldPositionCell,
    ::testing::Values(CellCase{"NoHold", HoldPosition::kNoHold, std::nullopt},
                      CellCase{"AnyNegativeIsNone", -12345, std::nullopt},
                      CellCase{"LowestIsNone", std::numeric_limits<std::int64_t>::min(),
                               std::nullopt},
                      CellCase{"Zero", 0, 0}, CellCase{"AFrame", 480'000, 480'000},
                      CellCase{"Largest", kLargestCell, static_cast<std::uint64_t>(kLargestCell)}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The opposite direction: a frame given to set_frame and the raw value it must leave.
struct FrameCase {
  const char* name;
  std::optional<std::uint64_t> frame;
  std::int64_t cell;
};

class HoldPositionFrame : public ::testing::TestWithParam<FrameCase> {};

// Frames above the cell's range are clamped, not cast. Casting 2^64 - 1 to the signed type would
// give -1, which reads back as no hold.
TEST_P(HoldPositionFrame, IsStoredInTheSignedCell) {
  HoldPosition hold;
  // Starts from an unrelated hold, so the None case passes only if set_frame really overwrites the
  // cell.
  hold.store(777);
  hold.set_frame(GetParam().frame);
  EXPECT_EQ(hold.load(), GetParam().cell);
}

INSTANTIATE_TEST_SUITE_P(
    Values, HoldPositionFrame,
    ::testing::Values(
        FrameCase{"None", std::nullopt, HoldPosition::kNoHold}, FrameCase{"Zero", 0, 0},
        FrameCase{"AFrame", 480'000, 480'000},
        FrameCase{"LargestCell", static_cast<std::uint64_t>(kLargestCell), kLargestCell},
        // Past the cell's range: still a hold, at the cell's largest frame.
        FrameCase{"BeyondTheCell", std::numeric_limits<std::uint64_t>::max(), kLargestCell}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A default-constructed cell must already read as no hold, since a reader may look before anything
// is stored.
TEST(HoldPosition, StartsWithNoHold) {
  const HoldPosition hold;
  EXPECT_EQ(hold.load(), HoldPosition::kNoHold);
  EXPECT_EQ(hold.frame(), std::nullopt);
}

}  // namespace
}  // namespace hushmark::client
