// The status cell: an Active plan's count-down, the equality rule of a store, and OBS threads
// reading while the session publishes.

#include "client/session/status_cell.hpp"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using Status = SessionStatus;
using TimePoint = std::chrono::steady_clock::time_point;

const TimePoint kSince = TimePoint{} + 100s;

struct AsOfCase {
  const char* name;
  Status stored;
  std::chrono::nanoseconds elapsed;  // now − since; negative for a clock behind
  Status expected;
};

void PrintTo(const AsOfCase& c, std::ostream* os) {
  *os << c.name;
}

class StatusAsOf : public ::testing::TestWithParam<AsOfCase> {};

TEST_P(StatusAsOf, CountsAnActivePlanDownAndLeavesTheRestAlone) {
  const auto& c = GetParam();
  EXPECT_EQ(status_as_of(c.stored, kSince, kSince + c.elapsed), c.expected);
}

Status active(std::string tier, std::chrono::nanoseconds left) {
  return Status{Status::Active{Plan{std::move(tier), left}}};
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusAsOf,
    ::testing::Values(
        AsOfCase{"FourSecondsIntoTen", active("pro", 10s), 4s, active("pro", 6s)},
        AsOfCase{"PastTheEndIsZero", active("pro", 10s), 12s, active("pro", 0s)},
        AsOfCase{"ExactlyAtTheEnd", active("pro", 10s), 10s, active("pro", 0s)},
        AsOfCase{"ToTheNanosecond", active("pro", 10s), 1ns, active("pro", 10s - 1ns)},
        AsOfCase{"AClockBehindCountsAsNoTime", active("pro", 10s), -3s, active("pro", 10s)},
        AsOfCase{"NothingLeftStaysZero", active("free", 0s), 1s, active("free", 0s)},
        AsOfCase{"RetryingIsAsStored", Status{Status::Retrying{Problem::RateLimited}}, 5s,
                 Status{Status::Retrying{Problem::RateLimited}}},
        AsOfCase{"BusyIsAsStored", Status{Status::Busy{"Mic"}}, 5s, Status{Status::Busy{"Mic"}}}),
    [](const ::testing::TestParamInfo<AsOfCase>& i) { return std::string(i.param.name); });

TEST(StatusCell, StoresOnlyWhatDiffersAndKeepsTheTimeOfAnEqualOne) {
  std::atomic<std::chrono::nanoseconds> offset{0ns};
  StatusCell cell([&] { return kSince + offset.load(); });
  EXPECT_EQ(cell.snapshot(), Status{Status::Connecting{}});
  EXPECT_FALSE(cell.set(Status{Status::Connecting{}}));

  EXPECT_TRUE(cell.set(active("pro", 10s)));
  offset = 2s;
  EXPECT_FALSE(cell.set(active("pro", 10s)));
  // Different by the tier's bytes alone, or by a nanosecond of time left: changes.
  offset = 4s;
  EXPECT_EQ(cell.snapshot(), active("pro", 6s));
  EXPECT_TRUE(cell.set(active("Pro", 10s)));
  EXPECT_EQ(cell.snapshot(), active("Pro", 10s));
  EXPECT_TRUE(cell.set(active("Pro", 10s - 1ns)));
  EXPECT_TRUE(cell.set(Status{Status::Busy{"Mic"}}));
  EXPECT_FALSE(cell.set(Status{Status::Busy{"Mic"}}));
  EXPECT_TRUE(cell.set(Status{Status::Busy{"Mic "}}));
}

// The session publishes while OBS threads read. Each status carries a number twice (in its
// text and in its time left), so a reader that ever saw half of one store and half of another
// would notice; the clock stands still, so a plan reads exactly as stored.
TEST(StatusCell, ReadersOnOtherThreadsSeeWholeStatusesOnly) {
  StatusCell cell([] { return kSince; });
  constexpr int kStores = 20000;
  constexpr int kReaders = 4;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> read{0};
  auto long_text = [](int i) { return std::string(64 + i % 64, static_cast<char>('a' + i % 26)); };

  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const auto status = cell.snapshot();
        ++read;
        if (const auto* a = std::get_if<Status::Active>(&status.value)) {
          const auto i = static_cast<int>(a->plan.remaining.count());
          if (a->plan.tier != long_text(i)) ++torn;
        } else if (const auto* b = std::get_if<Status::Busy>(&status.value)) {
          if (b->holder.size() < 64 ||
              b->holder.find_first_not_of(b->holder[0]) != std::string::npos)
            ++torn;
        } else if (!std::holds_alternative<Status::Connecting>(status.value)) {
          ++torn;
        }
      }
    });
  }
  int stored = 0;
  for (int i = 0; i < kStores; ++i) {
    const auto status =
        i % 2 == 0 ? Status{Status::Active{Plan{long_text(i), std::chrono::nanoseconds(i)}}}
                   : Status{Status::Busy{long_text(i)}};
    if (cell.set(status)) ++stored;
  }
  done.store(true);
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(stored, kStores);
  EXPECT_GT(read.load(), 0);
  EXPECT_EQ(cell.snapshot(), (Status{Status::Busy{long_text(kStores - 1)}}));
}

}  // namespace
}  // namespace hushmark::client
