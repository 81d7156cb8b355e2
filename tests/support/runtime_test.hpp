#pragma once
// A test with a run time of its own, in an environment without proxy or certificate
// variables, so a developer's settings never send loopback traffic through a proxy.
// Fixtures that add their own SetUp/TearDown call these first/last.

#include <chrono>
#include <memory>

#include <gtest/gtest.h>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/strand.hpp>

#include "client/core/runtime.hpp"
#include "tests/support/async_run.hpp"
#include "tests/support/env_guard.hpp"

namespace hushmark::testing {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.clear_proxy_and_certificates();
    auto rt = client::Runtime::create();
    ASSERT_TRUE(rt) << rt.error();
    runtime_ = *rt;
  }
  void TearDown() override {
    if (runtime_) runtime_->shutdown(std::chrono::seconds(2));
  }

  // Runs `task` to its end on a strand of its own, as a session's task runs. The run time has
  // several threads: a task that races waits (with_timeout, race, wait_any) would otherwise get
  // the winner's completion and the loser's cancellation on two threads at once, which Asio's
  // per-operation cancellation does not allow. Tasks of separate calls still run side by side.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return run_async(strand(), std::move(task));
  }

  // A new strand over the run time's executor, for a task the test starts itself.
  boost::asio::any_io_executor strand() { return boost::asio::make_strand(runtime_->executor()); }

  EnvGuard env_;
  std::shared_ptr<client::Runtime> runtime_;
};

}  // namespace hushmark::testing
