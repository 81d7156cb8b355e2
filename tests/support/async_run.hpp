#pragma once
// Runs a coroutine to its end on a run time's executor and hands back its result, for tests
// that call asynchronous operations from the test thread.

#include <chrono>
#include <future>
#include <stdexcept>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "client/core/sleep.hpp"

namespace hushmark::testing {

template <class T>
T run_async(boost::asio::any_io_executor executor, boost::asio::awaitable<T> task,
            std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto future = boost::asio::co_spawn(executor, std::move(task), boost::asio::use_future);
  if (future.wait_for(limit) != std::future_status::ready)
    throw std::runtime_error("task did not finish in time");
  return future.get();
}

using client::sleep_for;

}  // namespace hushmark::testing
