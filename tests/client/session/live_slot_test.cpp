// One live session at a time across all filters of the process.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "client/session/live_slot.hpp"

namespace hushmark::client {
namespace {

std::optional<LiveSlotGuard> guard_of(std::variant<LiveSlotGuard, std::string> taken) {
  if (auto* guard = std::get_if<LiveSlotGuard>(&taken)) return std::move(*guard);
  return std::nullopt;
}

std::string holder_of(const std::variant<LiveSlotGuard, std::string>& taken) {
  const auto* name = std::get_if<std::string>(&taken);
  return name ? *name : std::string("<guard>");
}

TEST(LiveSlot, OneSessionHoldsItAndTheOtherLearnsTheHoldersName) {
  auto slot = LiveSessionSlot::create();
  auto first = guard_of(take_live_slot(slot, 1, "Mic"));
  ASSERT_TRUE(first);
  EXPECT_EQ(holder_of(take_live_slot(slot, 2, "Desktop")), "Mic");
  first.reset();
  EXPECT_FALSE(slot->holder());
  auto second = guard_of(take_live_slot(slot, 2, "Desktop"));
  ASSERT_TRUE(second);
  EXPECT_EQ(slot->holder()->number, 2u);
  EXPECT_EQ(slot->holder()->name, "Desktop");
}

TEST(LiveSlot, AGuardReleasedAfterTheSlotPassedOnLeavesItAlone) {
  auto slot = LiveSessionSlot::create();
  auto first = guard_of(take_live_slot(slot, 1, "Mic"));
  ASSERT_TRUE(first);
  // Moving from a guard releases nothing; the moved-to guard then releases the slot.
  LiveSlotGuard moved = std::move(*first);
  first.reset();
  EXPECT_TRUE(slot->holder());
  moved.release();
  auto second = guard_of(take_live_slot(slot, 2, "Desktop"));
  ASSERT_TRUE(second);
  moved.release();  // a second release of a released guard does nothing
  EXPECT_EQ(slot->holder()->number, 2u);
}

TEST(LiveSlot, TakingItTwiceGivesTwoGuardsAndTheNewerNameAndFreesItOnlyWithTheLast) {
  auto slot = LiveSessionSlot::create();
  auto first = guard_of(take_live_slot(slot, 7, "Mic"));
  auto again = guard_of(take_live_slot(slot, 7, "Mic (renamed)"));
  ASSERT_TRUE(first);
  ASSERT_TRUE(again);
  EXPECT_EQ(slot->holder()->name, "Mic (renamed)");
  first.reset();
  // The other guard of the same session is still live: the slot must stay taken, or a second
  // session could go live beside it.
  EXPECT_EQ(holder_of(take_live_slot(slot, 8, "Desktop")), "Mic (renamed)");
  again.reset();
  EXPECT_TRUE(guard_of(take_live_slot(slot, 8, "Desktop")));
}

TEST(LiveSlot, ConcurrentSessionsNeverHoldItTogether) {
  auto slot = LiveSessionSlot::create();
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> admitted{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        auto guard = guard_of(take_live_slot(slot, static_cast<std::uint64_t>(t + 1), "s"));
        if (!guard) continue;
        ++admitted;
        if (inside.fetch_add(1) != 0) ++overlaps;
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(admitted.load(), 0);
  EXPECT_FALSE(slot->holder());
}

}  // namespace
}  // namespace hushmark::client
