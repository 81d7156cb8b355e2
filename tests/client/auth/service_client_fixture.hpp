#pragma once
// A service client wired to the loopback fake service, a real session store and a recording
// URL opener, with short injected waits and a monotonic clock the test can move forward. The
// test scripts the service and fills the store itself, then starts the client.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/auth/memory_session_store.hpp"
#include "client/auth/service_client.hpp"
#include "tests/client/auth/gated_session_store.hpp"
#include "tests/support/capture_log.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/runtime_test.hpp"
#include "tests/support/service_client_setup.hpp"
#include "tests/support/test_jwt.hpp"

namespace hushmark::client {

// Readable failures; a token shows as its length only, so no secret reaches the test output.
inline void PrintTo(const AccessTokenOutcome& outcome, std::ostream* os) {
  if (const auto* token = outcome.get<AccessTokenOutcome::Token>())
    *os << "Token(" << token->text.size() << " bytes)";
  else if (const auto* retry = outcome.get<AccessTokenOutcome::RetryAfter>())
    *os << "RetryAfter(" << std::chrono::duration<double>(retry->delay).count() << "s)";
  else
    *os << "SignedOut";
}

inline void PrintTo(const AccountState& state, std::ostream* os) {
  *os << to_string(state);
}

inline void PrintTo(const std::expected<std::optional<StoredSession>, StoreError>& saved,
                    std::ostream* os) {
  if (!saved)
    *os << to_string(saved.error());
  else if (!*saved)
    *os << "nothing saved";
  else
    *os << "StoredSession(" << (*saved)->refresh_token.size() << "-byte token, " << (*saved)->email
        << ")";
}

}  // namespace hushmark::client

namespace hushmark::client::test {

using namespace std::chrono_literals;
using Op = GatedSessionStore::Operation;

class ServiceClientTest : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    if (HasFatalFailure()) return;
    auto service = testing::FakeService::create();
    ASSERT_TRUE(service) << service.error();
    service_ = std::move(*service);
    auto api = testing::make_test_api(fake());
    ASSERT_TRUE(api);
    api_ = *api;
    memory_store_ = std::make_shared<MemorySessionStore>();
    store_ = memory_store_;
    options_.poll_interval = 30ms;
    options_.clock = [this] { return std::chrono::steady_clock::now() + clock_offset_.load(); };
  }

  void TearDown() override {
    if (gated_store_) gated_store_->release_all();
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

  // The fixture keeps the only share the test holds, so that the end of the client's tasks can
  // be seen; the test works through the pointer this gives.
  ServiceClient* start_client() {
    client_ = testing::start_service_client(
        *runtime_, api_,
        {.store = store_,
         .opener = [this](const std::string& link) { record_opened(link); },
         .options = options_});
    return client_.get();
  }
  // The client's URL opener: what it opened, and when.
  void record_opened(const std::string& link) {
    std::lock_guard lock(opened_mutex_);
    opened_.push_back(link);
    last_opened_at_ = std::chrono::steady_clock::now();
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

  // Replaces the memory store with one whose operations the test can hold back.
  std::shared_ptr<GatedSessionStore> use_gated_store() {
    gated_store_ = std::make_shared<GatedSessionStore>();
    store_ = gated_store_;
    return gated_store_;
  }

  // Waits on the account-state cell until its value satisfies `predicate`.
  bool wait_for(testing::AccountCondition predicate, std::chrono::milliseconds limit = 5s) {
    return run(testing::account_reaches(*client_, std::move(predicate), limit));
  }
  bool wait_for_state(const AccountState& wanted, std::chrono::milliseconds limit = 5s) {
    return wait_for([wanted](const AccountState& s) { return s == wanted; }, limit);
  }
  bool wait_for_log(const std::string& line, std::chrono::milliseconds limit = 5s) {
    return log_.wait_for(line, limit);
  }
  // Waits until no task of the client is left (each holds a share of it): what a task that
  // must do nothing more would have done is then done. The only wait here that looks rather
  // than being told, as nothing announces the end of a task that publishes nothing.
  bool wait_until_tasks_end(std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (client_.use_count() > 1) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // What the store in use holds, read past any gate.
  using Saved = std::expected<std::optional<StoredSession>, StoreError>;
  Saved saved() { return gated_store_ ? gated_store_->records().load() : memory_store_->load(); }

  std::vector<std::string> opened() {
    std::lock_guard lock(opened_mutex_);
    return opened_;
  }
  // When the client last opened a link, taken in the opener itself.
  std::chrono::steady_clock::time_point last_opened_at() {
    std::lock_guard lock(opened_mutex_);
    return last_opened_at_;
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
  std::shared_ptr<GatedSessionStore> gated_store_;
  ServiceClientOptions options_;
  std::atomic<std::chrono::steady_clock::duration> clock_offset_{
      std::chrono::steady_clock::duration::zero()};
  std::shared_ptr<ServiceClient> client_;
  std::vector<std::string> secrets_;
  std::mutex opened_mutex_;
  std::vector<std::string> opened_;
  std::chrono::steady_clock::time_point last_opened_at_;
};

inline AccountState signed_in(std::string email, std::optional<Plan> plan = std::nullopt) {
  return AccountState::SignedIn{std::move(email), std::move(plan)};
}
inline AccountState signed_out(std::optional<SignOutReason> reason = std::nullopt) {
  return AccountState::SignedOut{reason};
}
inline AccessTokenOutcome token(std::string text) {
  return AccessTokenOutcome::Token{std::move(text)};
}
inline const AccessTokenOutcome kNoToken = AccessTokenOutcome::SignedOut{};

// The name of a case in a table of parameters, from its `name` field.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

}  // namespace hushmark::client::test
