// The context's once-cell: built once by the first caller, also when several threads ask at
// the same moment; an absent context is kept like a present one; a build that throws is tried
// again.

#include "src/plugin/plugin_context_cell.hpp"

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace hushmark::obs {
namespace {

PluginContext present_context() {
  PluginContext context;
  context.runtime.emplace(std::weak_ptr<client::Runtime>(), client::CancellationToken());
  context.update_slot = std::make_shared<UpdateSlot>();
  return context;
}

TEST(PluginContextCell, ThreadsAskingAtOnceWaitForOneBuildAndGetTheSameContext) {
  constexpr int kThreads = 8;
  PluginContextCell cell;
  std::atomic<int> builds{0};
  std::latch asking(kThreads);
  auto build = [&] {
    ++builds;
    // Every thread has reached its call by now: the others wait for this build.
    asking.wait();
    return present_context();
  };
  std::vector<const PluginContext*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      asking.count_down();
      seen[i] = &cell.force(build);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(builds.load(), 1);
  ASSERT_NE(cell.built(), nullptr);
  for (const auto* context : seen) EXPECT_EQ(context, cell.built());
  EXPECT_TRUE(cell.built()->present());
}

TEST(PluginContextCell, IsNotBuiltByLookingAndKeepsAnAbsentResult) {
  PluginContextCell cell;
  EXPECT_EQ(cell.built(), nullptr);
  int builds = 0;
  auto build_absent = [&] {
    ++builds;
    return PluginContext{};
  };
  const PluginContext& first = cell.force(build_absent);
  EXPECT_FALSE(first.present());
  EXPECT_EQ(first.shared, nullptr);
  EXPECT_EQ(first.update_slot, nullptr);
  const PluginContext& again = cell.force(build_absent);
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(cell.built(), &first);
  EXPECT_EQ(builds, 1);
}

TEST(PluginContextCell, ABuildThatThrowsLeavesItUnbuilt) {
  PluginContextCell cell;
  EXPECT_THROW(cell.force([]() -> PluginContext { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(cell.built(), nullptr);
  EXPECT_TRUE(cell.force(present_context).present());
  EXPECT_NE(cell.built(), nullptr);
}

}  // namespace
}  // namespace hushmark::obs
