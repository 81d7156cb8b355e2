#pragma once
// What a session is built from in tests: a real service client (memory store, the loopback
// fake HTTP service behind it) that has finished restoring, signed out as nothing was saved,
// the shared record, the filter's channels, a recording host and a clock the test moves.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/auth/memory_session_store.hpp"
#include "client/auth/service_client.hpp"
#include "client/core/doorbell.hpp"
#include "client/core/timeout.hpp"
#include "client/session/live_slot.hpp"
#include "client/session/new_session.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/recording_host.hpp"
#include "tests/support/runtime_test.hpp"
#include "tests/support/service_client_setup.hpp"

namespace hushmark::client::test {

using namespace std::chrono_literals;

// A monotonic clock that stands still until the test moves it; any thread.
class ManualClock {
 public:
  std::chrono::steady_clock::time_point now() const { return kStart + offset_.load(); }
  void advance(std::chrono::nanoseconds by) { offset_.store(offset_.load() + by); }
  SessionTimings::Clock as_clock() const {
    return [this] { return now(); };
  }
  static constexpr std::chrono::steady_clock::time_point kStart{std::chrono::hours(1)};

 private:
  std::atomic<std::chrono::nanoseconds> offset_{std::chrono::nanoseconds::zero()};
};

// The filter's ends of its channels, kept so that they stay open.
struct FilterEnds {
  Receiver<CensorSpan> spans;
  Sender<AudioChunk> audio;
};

class SessionTest : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    if (HasFatalFailure()) return;
    auto service = testing::FakeService::create();
    ASSERT_TRUE(service) << service.error();
    service_ = std::move(*service);
    auto api = testing::make_test_api(testing::FakeApi{*service_});
    ASSERT_TRUE(api);
    client_ = testing::start_service_client(*runtime_, *api,
                                            {.store = std::make_shared<MemorySessionStore>()});
    // Nothing is saved: the restore ends signed out. Waiting for it keeps the account state
    // still while the test runs.
    ASSERT_TRUE(run(testing::account_reaches(*client_, testing::has_restored)));
    shared_ = std::make_shared<const PluginShared>(
        PluginShared{std::string(testing::kUnusedLiveUrl), "device-1", "1.0.0", "29.0.2", client_,
                     LiveSessionSlot::create()});
  }

  void TearDown() override {
    client_.reset();
    RuntimeTest::TearDown();
  }

  // The session's ends of fresh channels, the filter's ends kept in `ends_`.
  SessionChannels channels(std::uint32_t rate = 48000) {
    auto [spans_tx, spans_rx] = make_channel<CensorSpan>(256);
    auto [audio_tx, audio_rx] = make_channel<AudioChunk>(2048);
    ends_.push_back(FilterEnds{std::move(spans_rx), std::move(audio_tx)});
    auto bell = Doorbell::create();
    EXPECT_TRUE(bell) << bell.error();
    return SessionChannels{std::move(spans_tx),
                           std::move(audio_rx),
                           bell ? *bell : nullptr,
                           std::make_shared<HoldPosition>(),
                           std::make_shared<std::atomic<std::uint64_t>>(0),
                           std::make_shared<std::atomic<std::uint64_t>>(0),
                           48,
                           rate};
  }

  SessionTimings timings() {
    SessionTimings t;
    t.clock = clock_.as_clock();
    return t;
  }

  std::pair<Session, SessionHandle> make_session(const SessionConfig& config = {}) {
    return new_session(shared_, channels(), config, host_, timings());
  }

  std::unique_ptr<testing::FakeService> service_;
  std::shared_ptr<ServiceClient> client_;
  SharedPluginShared shared_;
  std::shared_ptr<testing::RecordingHost> host_ = std::make_shared<testing::RecordingHost>();
  ManualClock clock_;
  std::vector<FilterEnds> ends_;
};

}  // namespace hushmark::client::test
