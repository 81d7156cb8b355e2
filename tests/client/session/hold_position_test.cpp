// The hold cell the session writes and the audio thread reads: a signed frame whose negative
// values mean "no hold", read and written as an optional frame, and raised by progress without
// ever moving down or replacing a hold of none, also while other threads read and write it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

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

struct RaiseCase {
  const char* name;
  std::int64_t cell;
  std::uint64_t frame;
  std::int64_t after;
};
void PrintTo(const RaiseCase& c, std::ostream* out) {
  *out << c.name;
}

class HoldPositionRaise : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(HoldPositionRaise, MovesOnlyUp) {
  HoldPosition hold;
  hold.store(GetParam().cell);
  hold.raise_to(GetParam().frame);
  EXPECT_EQ(hold.load(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Values, HoldPositionRaise,
    ::testing::Values(
        RaiseCase{"NoneStaysNone", HoldPosition::kNoHold, 40560, HoldPosition::kNoHold},
        RaiseCase{"NoneStaysNoneForTheLargestFrame", HoldPosition::kNoHold,
                  std::numeric_limits<std::uint64_t>::max(), HoldPosition::kNoHold},
        RaiseCase{"AnyNegativeStaysAsItIs", -12345, 40560, -12345},
        RaiseCase{"ZeroRises", 0, 40560, 40560}, RaiseCase{"HigherRises", 40560, 78960, 78960},
        RaiseCase{"LowerIsIgnored", 78960, 40560, 78960},
        RaiseCase{"ZeroIsIgnored", 78960, 0, 78960}, RaiseCase{"EqualIsKept", 40560, 40560, 40560},
        RaiseCase{"BeyondTheCellIsItsLargest", 0, std::numeric_limits<std::uint64_t>::max(),
                  kLargestCell},
        RaiseCase{"LargestCellStays", kLargestCell, 1, kLargestCell}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Reads the cell as the audio thread does until told to stop, and counts every read that went
// down when compared as unsigned. Raises and a store of none only ever move the cell up in
// that order, so any downward step is a lost raise.
class MonotonicReader {
 public:
  explicit MonotonicReader(const HoldPosition& hold)
      : thread_([this, &hold] {
          auto last = static_cast<std::uint64_t>(hold.load());
          while (!stop_.load(std::memory_order_relaxed)) {
            const auto now = static_cast<std::uint64_t>(hold.load());
            if (now < last) downward_.fetch_add(1, std::memory_order_relaxed);
            last = now;
            reads_.fetch_add(1, std::memory_order_relaxed);
          }
        }) {}
  // The count of reads that went down.
  std::uint64_t stop() {
    stop_.store(true, std::memory_order_relaxed);
    thread_.join();
    return downward_.load();
  }
  std::uint64_t reads() const { return reads_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> downward_{0};
  std::atomic<std::uint64_t> reads_{0};
  std::thread thread_;
};

constexpr int kRaisers = 4;
constexpr std::uint64_t kRaisesEach = 200'000;

// Raiser t raises through t, t + kRaisers, t + 2 * kRaisers, ...: the threads' raises
// interleave, so a raise based on a stale read would lower the cell below another's.
void raise_interleaved(HoldPosition& hold, int t) {
  for (std::uint64_t i = 0; i < kRaisesEach; ++i) {
    hold.raise_to(i * kRaisers + static_cast<std::uint64_t>(t));
  }
}

TEST(HoldPositionContention, ConcurrentRaisesKeepTheLargest) {
  HoldPosition hold;
  hold.store(0);
  MonotonicReader reader(hold);
  std::vector<std::thread> raisers;
  for (int t = 0; t < kRaisers; ++t)
    raisers.emplace_back([&hold, t] { raise_interleaved(hold, t); });
  for (auto& raiser : raisers) raiser.join();
  EXPECT_EQ(reader.stop(), 0u);
  EXPECT_GT(reader.reads(), 0u);
  EXPECT_EQ(hold.load(), static_cast<std::int64_t>((kRaisesEach - 1) * kRaisers + kRaisers - 1));
}

TEST(HoldPositionContention, AStoreOfNoneIsNeverUndoneByARaise) {
  HoldPosition hold;
  hold.store(0);
  MonotonicReader reader(hold);
  std::atomic<int> started{0};
  std::vector<std::thread> raisers;
  for (int t = 0; t < kRaisers; ++t) {
    raisers.emplace_back([&hold, &started, t] {
      started.fetch_add(1);
      raise_interleaved(hold, t);
    });
  }
  // Lift the hold while the raises are under way, as the session does when the settings turn
  // holding off.
  while (started.load() < kRaisers) std::this_thread::yield();
  while (hold.load() < static_cast<std::int64_t>(kRaisesEach)) std::this_thread::yield();
  hold.store(HoldPosition::kNoHold);
  for (auto& raiser : raisers) raiser.join();
  EXPECT_EQ(reader.stop(), 0u);
  EXPECT_EQ(hold.load(), HoldPosition::kNoHold);
}

}  // namespace
}  // namespace hushmark::client
