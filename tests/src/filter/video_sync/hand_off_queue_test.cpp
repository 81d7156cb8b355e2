// Requests run one at a time; a thread that finds the queue running hands its requests over and
// goes on at once.

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/filter/video_sync/hand_off_queue.hpp"

namespace hushmark::obs {
namespace {

using Log = std::vector<std::string>;

TEST(HandOffQueue, TheSubmitterRunsItsOwnRequestsWhenNobodyRuns) {
  Log ran;
  HandOffQueue<std::string> queue([&](const std::string& request) { ran.push_back(request); });
  queue.submit({"a", "b"});
  EXPECT_EQ(ran, (Log{"a", "b"}));
  queue.submit({"a"});
  EXPECT_EQ(ran, (Log{"a", "b", "a"}));
  EXPECT_FALSE(queue.running());
}

TEST(HandOffQueue, AnotherThreadHandsOverWithoutWaitingAndTheRunnerCarriesItOut) {
  Log ran;
  std::thread::id runner;
  std::vector<std::thread::id> ran_on;
  HandOffQueue<std::string>* self = nullptr;
  bool other_returned_while_running = false;
  HandOffQueue<std::string> queue([&](const std::string& request) {
    ran.push_back(request);
    ran_on.push_back(std::this_thread::get_id());
    if (request != "first") return;
    // While "first" runs, another thread submits: its submit must return before this
    // request ends (a waiting submit would never return here), leaving its work to us.
    std::thread other([&] { self->submit({"second", "third", "second"}); });
    other.join();
    other_returned_while_running = self->running();
  });
  self = &queue;
  runner = std::this_thread::get_id();
  queue.submit({"first"});
  EXPECT_TRUE(other_returned_while_running);
  // A request equal to one still waiting is covered by it.
  EXPECT_EQ(ran, (Log{"first", "second", "third"}));
  EXPECT_EQ(ran_on, (std::vector<std::thread::id>(3, runner)));
  EXPECT_FALSE(queue.running());
}

TEST(HandOffQueue, ARequestFromInsideARunIsQueuedNotNested) {
  Log ran;
  HandOffQueue<std::string>* self = nullptr;
  HandOffQueue<std::string> queue([&](const std::string& request) {
    ran.push_back("begin " + request);
    if (request == "outer") self->submit({"inner"});
    ran.push_back("end " + request);
  });
  self = &queue;
  queue.submit({"outer"});
  EXPECT_EQ(ran, (Log{"begin outer", "end outer", "begin inner", "end inner"}));
}

TEST(HandOffQueue, AFailedRunStopsTheRunSoTheNextSubmitRunsAgain) {
  Log ran;
  HandOffQueue<std::string> queue([&](const std::string& request) {
    ran.push_back(request);
    if (request == "fails") throw std::runtime_error("broken");
  });
  EXPECT_THROW(queue.submit({"fails"}), std::runtime_error);
  EXPECT_FALSE(queue.running());
  queue.submit({"next"});
  EXPECT_EQ(ran, (Log{"fails", "next"}));
}

TEST(HandOffQueue, ManyThreadsLoseNoRequest) {
  std::atomic<int> ran{0};
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  HandOffQueue<int> queue([&](const int&) {
    if (inside.fetch_add(1) != 0) overlapped = true;
    ran.fetch_add(1);
    inside.fetch_sub(1);
  });
  constexpr int kThreads = 8;
  constexpr int kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) queue.submit({t * kEach + i});
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ran.load(), kThreads * kEach);
  EXPECT_FALSE(overlapped.load());
  EXPECT_FALSE(queue.running());
}

}  // namespace
}  // namespace hushmark::obs
