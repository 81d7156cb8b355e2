// Ringing is what the audio thread does for every chunk: it must not allocate, even while the
// session is parked on the bell.

#include <chrono>
#include <future>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "client/core/doorbell.hpp"
#include "client/core/runtime.hpp"
#include "tests/support/allocation_hooks.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;

TEST(DoorbellAllocation, RingingAParkedWaiterAllocatesNothing) {
  auto rt = Runtime::create();
  ASSERT_TRUE(rt.has_value());
  auto bell = Doorbell::create();
  ASSERT_TRUE(bell.has_value());
  std::promise<void> parked;
  auto done = asio::co_spawn(
      asio::make_strand((*rt)->executor()),
      [](std::shared_ptr<Doorbell> b, std::promise<void>* p) -> asio::awaitable<void> {
        p->set_value();
        co_await b->wait();
      }(*bell, &parked),
      asio::use_future);
  parked.get_future().wait();
  // Let the wait reach the reactor; a ring before that is kept and ends the wait just the same.
  std::this_thread::sleep_for(20ms);
  std::size_t allocations = 0;
  {
    hushmark::testing::CountAllocations count;
    (*bell)->ring();
    allocations = count.stop();
  }
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace hushmark::client
