#pragma once
// A service client wired to the loopback fake service, a real session store and a recording
// URL opener, with short injected waits and a monotonic clock the test can move forward.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/auth/memory_session_store.hpp"
#include "client/auth/service_client.hpp"
#include "tests/support/capture_log.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/runtime_test.hpp"
#include "tests/support/test_jwt.hpp"

namespace hushmark::client::test {

using namespace std::chrono_literals;

class ServiceClientTest : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    if (HasFatalFailure()) return;
    service_ = testing::FakeService::start();
    ASSERT_TRUE(service_);
    auto api =
        Api::create(fake().base_url(), "agent/1", {.request_timeout = 5s, .connect_timeout = 5s});
    ASSERT_TRUE(api);
    api_ = *api;
    memory_store_ = std::make_shared<MemorySessionStore>();
    store_ = memory_store_;
    options_.poll_interval = 30ms;
    options_.clock = [this] { return std::chrono::steady_clock::now() + clock_offset_.load(); };
  }

  void TearDown() override {
    client_.reset();
    RuntimeTest::TearDown();
    // No token ever reaches a log line, and every line is the client's own.
    for (const auto& record : log_.records()) {
      EXPECT_EQ(record.target, "client::auth") << record.message;
      for (const auto& secret : secrets_)
        EXPECT_EQ(record.message.find(secret), std::string::npos) << record.message;
    }
  }

  testing::FakeApi fake() { return testing::FakeApi{*service_}; }

  std::shared_ptr<ServiceClient> start_client() {
    Endpoints endpoints{"https://site.test/", fake().base_url(), "ws://127.0.0.1:1/ws"};
    client_ = ServiceClient::create(
        api_, endpoints, store_,
        [this](const std::string& link) {
          std::lock_guard lock(opened_mutex_);
          opened_.push_back(link);
        },
        runtime_->executor(), runtime_->blocking_executor(), options_);
    return client_;
  }

  // A token whose claims give it a long life, remembered as a secret.
  std::string long_token(std::string_view tag) {
    return secret(testing::make_token_with_lifetime(1000, 3600, tag));
  }
  // A token that is due for refresh at once.
  std::string spent_token(std::string_view tag) {
    return secret(testing::make_token_with_lifetime(1000, 0, tag));
  }
  std::string secret(std::string s) {
    EXPECT_GE(s.size(), 8u) << "a secret short enough to occur by chance: " << s;
    secrets_.push_back(s);
    return s;
  }

  bool wait_for(const std::function<bool(const AccountState&)>& predicate,
                std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (predicate(client_->account_state())) return true;
      std::this_thread::sleep_for(5ms);
    }
    return predicate(client_->account_state());
  }
  bool wait_for_state(const AccountState& wanted, std::chrono::milliseconds limit = 5s) {
    return wait_for([&](const AccountState& s) { return s == wanted; }, limit);
  }
  bool wait_for_log(const std::string& line, std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (log_.contains(line)) return true;
      std::this_thread::sleep_for(5ms);
    }
    return log_.contains(line);
  }

  std::vector<std::string> opened() {
    std::lock_guard lock(opened_mutex_);
    return opened_;
  }
  std::size_t warnings() const {
    std::size_t n = 0;
    for (const auto& r : log_.records())
      if (r.level == log::Level::Warn) ++n;
    return n;
  }

  testing::CaptureLog log_;
  std::unique_ptr<testing::FakeService> service_;
  std::shared_ptr<Api> api_;
  std::shared_ptr<MemorySessionStore> memory_store_;
  std::shared_ptr<SessionStore> store_;
  ServiceClientOptions options_;
  std::atomic<std::chrono::steady_clock::duration> clock_offset_{
      std::chrono::steady_clock::duration::zero()};
  std::shared_ptr<ServiceClient> client_;
  std::vector<std::string> secrets_;
  std::mutex opened_mutex_;
  std::vector<std::string> opened_;
};

inline AccountState signed_in(std::string email, std::optional<Plan> plan = std::nullopt) {
  return AccountState::SignedIn{std::move(email), std::move(plan)};
}
inline AccountState signed_out(std::optional<SignOutReason> reason = std::nullopt) {
  return AccountState::SignedOut{reason};
}

}  // namespace hushmark::client::test
