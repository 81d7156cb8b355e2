#pragma once
// A test with a run time of its own, in an environment without proxy or certificate
// variables, so a developer's settings never send loopback traffic through a proxy.
// Fixtures that add their own SetUp/TearDown call these first/last.

#include <chrono>
#include <memory>

#include <gtest/gtest.h>
#include <boost/asio/awaitable.hpp>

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

  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return run_async(runtime_->executor(), std::move(task));
  }

  EnvGuard env_;
  std::shared_ptr<client::Runtime> runtime_;
};

}  // namespace hushmark::testing
