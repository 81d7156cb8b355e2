/*
 * Drives a Runtime through its two executors, one whose threads are named hushmark-net and one for
 * blocking work, while the test thread reads results through futures. The tests check where tasks
 * and coroutines run, that a throwing task is logged, and that shutdown returns false while a
 * thread is still blocked and true once it has ended. The run time is held by shared handles, so
 * the last test lets a worker drop the final one and expects destruction there to finish.
 */
#include "client/core/runtime.hpp"

#include <pthread.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include "tests/support/capture_log.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;

std::string this_thread_name() {
  // Linux thread names take at most 16 bytes with the terminator, so 32 leaves room; the zeroed
  // buffer gives an empty name if the call fails.
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(Runtime, WorkerThreadsAreNamedAndBlockingWorkRunsElsewhere) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt.has_value()) << rt.error();
  auto io_side = asio::post((*rt)->executor(), asio::use_future([] {
                              return std::pair{this_thread_name(), std::this_thread::get_id()};
                            }));
  auto blocking_side = asio::post((*rt)->blocking_executor(),
                                  asio::use_future([] { return std::this_thread::get_id(); }));
  auto [name, io_id] = io_side.get();
  EXPECT_EQ(name, "hushmark-net");
  EXPECT_NE(io_id, std::this_thread::get_id());
  EXPECT_NE(blocking_side.get(), io_id);
  EXPECT_TRUE((*rt)->shutdown(2s));
}

TEST(Runtime, CoroutineSpawnedOnThePoolRunsThere) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt.has_value());
  auto runtime = *rt;
  auto result = asio::co_spawn(
      runtime->executor(),
      [runtime]() -> asio::awaitable<bool> {
        // Named, not a temporary: g++ 12 destroys a capturing lambda temporary twice when
        // it is created inside a co_await expression.
        auto job = [runtime]() -> asio::awaitable<bool> {
          co_return runtime->running_in_this_thread() && this_thread_name() != "hushmark-net";
        };
        bool on_pool =
            co_await asio::co_spawn(runtime->blocking_executor(), job, asio::use_awaitable);
        co_return on_pool;
      },
      asio::use_future);
  EXPECT_TRUE(result.get());
  EXPECT_TRUE(runtime->shutdown(2s));
}

TEST(Runtime, TaskThatThrowsIsLoggedAndTheWorkerGoesOn) {
  testing::CaptureLog capture;
  auto rt = Runtime::create(1, 1);
  ASSERT_TRUE(rt.has_value());
  asio::post((*rt)->executor(), [] { throw std::runtime_error("boom"); });
  // Posted to the same executor after the throwing task, so a 7 shows that the exception did not
  // stop it from running work.
  auto after = asio::post((*rt)->executor(), asio::use_future([] { return 7; }));
  EXPECT_EQ(after.get(), 7);
  EXPECT_TRUE(capture.contains("task failed: boom"));
  EXPECT_TRUE((*rt)->shutdown(2s));
}

TEST(Runtime, ShutdownGivesUpOnABlockedThreadAndLaterSeesItEnd) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt.has_value());
  std::promise<void> release;
  std::promise<void> started;
  asio::post((*rt)->blocking_executor(), [&started, gate = release.get_future()]() mutable {
    started.set_value();
    gate.wait();
  });
  // Shutdown must find the task already running; without this wait it could begin before the task
  // was picked up.
  started.get_future().wait();
  EXPECT_FALSE((*rt)->shutdown(50ms));
  release.set_value();
  EXPECT_TRUE((*rt)->shutdown(5s));
  EXPECT_TRUE((*rt)->shutdown(0ms));  // known outcome, no further wait
}

TEST(Runtime, DroppingTheLastHandleFromAWorkerDoesNotDeadlock) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt.has_value());
  std::shared_ptr<Runtime> runtime = *rt;
  // The expected holds a handle too, so it is overwritten with an error to leave `runtime` as the
  // only one here.
  rt = std::unexpected(std::string());
  std::promise<void> posted;
  std::promise<void> done;
  auto finished = done.get_future();
  // Copied out first because the post below moves `runtime` into the task.
  auto exec = runtime->executor();
  asio::post(exec, [r = std::move(runtime), posted = posted.get_future(), &done]() mutable {
    // The executor does not keep the run time alive: the post that brought this task here
    // must be over (it still wakes a worker after queueing) before the last handle goes.
    posted.wait();
    r.reset();  // the destructor runs on a worker thread
    done.set_value();
  });
  posted.set_value();
  EXPECT_EQ(finished.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace hushmark::client
