// Which ready source a pass serves: the first ready one from a random start, wrapping around,
// so that a source that stays ready is never starved.

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>

#include "client/session/source_choice.hpp"

namespace hushmark::client {
namespace {

TEST(FirstReadyFrom, Table) {
  struct Case {
    const char* ready;  // bit 0 is the rightmost character
    std::size_t start;
    std::optional<std::size_t> chosen;
  };
  for (const Case& c : {
           Case{"000000000", 0, std::nullopt},
           Case{"000000000", 8, std::nullopt},
           Case{"000000001", 0, 0},
           Case{"000000001", 5, 0},  // wraps around
           Case{"000000001", 8, 0},
           Case{"100000000", 0, 8},
           Case{"000100100", 0, 2},
           Case{"000100100", 2, 2},  // the start itself when it is ready
           Case{"000100100", 3, 5},
           Case{"000100100", 6, 2},
           Case{"111111111", 4, 4},
           Case{"000000010", 9, 1},  // a start past the end is taken modulo the count
           Case{"000000010", 19, 1},
       }) {
    EXPECT_EQ(first_ready_from(std::bitset<9>(c.ready), c.start), c.chosen)
        << c.ready << " from " << c.start;
  }
}

TEST(ChooseSource, NamesTheLoopsSources) {
  ReadySources ready;
  mark_ready(ready, LoopSource::Watchdog);
  mark_ready(ready, LoopSource::Settings);
  EXPECT_EQ(choose_source(ready, 0), LoopSource::Watchdog);
  EXPECT_EQ(choose_source(ready, static_cast<std::size_t>(LoopSource::Ping)), LoopSource::Settings);
  EXPECT_EQ(choose_source(ReadySources{}, 3), std::nullopt);
}

TEST(PassStart, SameSeedSameSequence) {
  PassStart a(42);
  PassStart b(42);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.next(9), b.next(9));
  EXPECT_EQ(a.next(0), 0u);
  EXPECT_EQ(a.next(1), 0u);
}

// Over many passes each start comes up about as often as every other.
TEST(PassStart, StartsAreSpreadEvenly) {
  for (const std::uint64_t seed : {0ull, 1ull, 0xDEADBEEFull}) {
    PassStart start(seed);
    std::array<int, kLoopSources> counts{};
    constexpr int kPasses = 90'000;
    for (int i = 0; i < kPasses; ++i) {
      const std::size_t at = start.next(kLoopSources);
      ASSERT_LT(at, kLoopSources);
      ++counts[at];
    }
    for (std::size_t i = 0; i < kLoopSources; ++i) {
      EXPECT_GT(counts[i], 9'000) << "start " << i << ", seed " << seed;
      EXPECT_LT(counts[i], 11'000) << "start " << i << ", seed " << seed;
    }
  }
}

// With every source ready all the time, each one is served within a few passes' worth of
// its share: none is starved by those before it.
TEST(PassStart, NoReadySourceIsStarved) {
  PassStart start(7);
  ReadySources ready;
  mark_ready(ready, LoopSource::Message);
  mark_ready(ready, LoopSource::Audio);
  mark_ready(ready, LoopSource::Settings);
  std::array<int, kLoopSources> served{};
  for (int i = 0; i < 3'000; ++i) {
    ++served[static_cast<std::size_t>(*choose_source(ready, start.next(kLoopSources)))];
  }
  for (const LoopSource s : {LoopSource::Message, LoopSource::Audio, LoopSource::Settings}) {
    EXPECT_GT(served[static_cast<std::size_t>(s)], 300) << static_cast<std::size_t>(s);
  }
  EXPECT_EQ(served[static_cast<std::size_t>(LoopSource::Cancellation)], 0);
}

TEST(PassStart, DefaultSeedsDiffer) {
  PassStart a;
  PassStart b;
  bool differ = false;
  for (int i = 0; i < 32 && !differ; ++i) differ = a.next(1u << 20) != b.next(1u << 20);
  EXPECT_TRUE(differ);
}

}  // namespace
}  // namespace hushmark::client
