// The run time's owner: put in by the context, taken out and shut down by the module's unload
// within its limit, with the tasks' token cancelled first.

#include "src/plugin/runtime_slot.hpp"

#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>
#include <boost/asio/post.hpp>

namespace hushmark::obs {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<client::Runtime> new_runtime() {
  auto runtime = client::Runtime::create();
  if (!runtime) ADD_FAILURE() << runtime.error();
  return runtime ? *runtime : nullptr;
}

// Whether the run time still runs tasks (false once it has been shut down).
bool runs_tasks(const std::shared_ptr<client::Runtime>& runtime) {
  std::promise<void> ran;
  auto done = ran.get_future();
  boost::asio::post(runtime->executor(), [&ran] { ran.set_value(); });
  return done.wait_for(2s) == std::future_status::ready;
}

TEST(RuntimeSlot, AnEmptySlotHasNothingToShutDown) {
  RuntimeSlot slot;
  EXPECT_TRUE(slot.empty());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(shutdown_runtime_slot(slot, 2000ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_TRUE(slot.empty());
}

TEST(RuntimeSlot, ShutdownCancelsTheTokenThenStopsAndReleasesTheRunTime) {
  RuntimeSlot slot;
  auto runtime = new_runtime();
  ASSERT_TRUE(runtime);
  ASSERT_TRUE(runs_tasks(runtime));
  std::weak_ptr<client::Runtime> watched = runtime;
  client::CancellationToken stopping;
  slot.put(std::move(runtime), stopping);
  EXPECT_FALSE(slot.empty());
  EXPECT_FALSE(stopping.is_cancelled());
  EXPECT_FALSE(watched.expired()) << "the slot owns it";

  EXPECT_TRUE(shutdown_runtime_slot(slot, 2000ms));
  EXPECT_TRUE(slot.empty());
  EXPECT_TRUE(stopping.is_cancelled());
  EXPECT_TRUE(watched.expired()) << "released with the slot's share";
  // A second unload finds nothing.
  EXPECT_TRUE(shutdown_runtime_slot(slot, 2000ms));
}

TEST(RuntimeSlot, PuttingInAgainDropsTheRunTimeFoundThere) {
  RuntimeSlot slot;
  auto first = new_runtime();
  auto second = new_runtime();
  ASSERT_TRUE(first && second);
  std::weak_ptr<client::Runtime> first_watched = first;
  std::weak_ptr<client::Runtime> second_watched = second;
  client::CancellationToken first_stopping;
  client::CancellationToken second_stopping;
  slot.put(std::move(first), first_stopping);
  slot.put(std::move(second), second_stopping);
  EXPECT_TRUE(first_stopping.is_cancelled());
  EXPECT_TRUE(first_watched.expired());
  EXPECT_FALSE(second_stopping.is_cancelled());
  ASSERT_FALSE(second_watched.expired());

  auto taken = slot.take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->runtime, second_watched.lock());
  EXPECT_TRUE(taken->stopping == second_stopping);
  EXPECT_TRUE(slot.empty());
  EXPECT_TRUE(taken->runtime->shutdown(2s));
}

TEST(RuntimeSlot, ThreadsThatOutliveTheLimitAreWaitedForOnceAndLeftRunning) {
  RuntimeSlot slot;
  auto runtime = new_runtime();
  ASSERT_TRUE(runtime);
  std::weak_ptr<client::Runtime> watched = runtime;
  // A task that keeps a worker thread busy until the test lets it go.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> busy;
  boost::asio::post(runtime->executor(), [released, &busy] {
    busy.set_value();
    released.wait();
  });
  busy.get_future().wait();
  slot.put(std::move(runtime), client::CancellationToken());

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(shutdown_runtime_slot(slot, 100ms));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 100ms);
  // Destroying the run time would have waited for its threads again (2 s).
  EXPECT_LT(took, 1500ms);
  EXPECT_TRUE(slot.empty());
  EXPECT_FALSE(watched.expired()) << "kept for its threads";

  release.set_value();
  // Its threads end on their own; asking again now succeeds.
  auto kept = watched.lock();
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->shutdown(5s));
}

TEST(RuntimeSlot, TheProcessHasOneSlot) {
  EXPECT_EQ(&process_runtime_slot(), &process_runtime_slot());
}

}  // namespace
}  // namespace hushmark::obs
