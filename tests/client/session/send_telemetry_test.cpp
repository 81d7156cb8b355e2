// Telemetry on a real live connection to the loopback service: what the service receives and
// when, a send that cannot finish, a final telemetry that is abandoned, and counters fed by
// another thread while the session sends.

#include "client/session/send_telemetry.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "client/core/timeout.hpp"
#include "tests/support/capture_log.hpp"
#include "tests/support/fake_live_service.hpp"
#include "tests/support/runtime_test.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using testing::FakeLiveService;
using testing::LiveAction;
using testing::LiveFrame;
using testing::LiveScript;

constexpr std::string_view kOk = R"({"type":"auth_ok","tier":"pro","remaining_seconds":120})";
constexpr std::uint64_t kNumber = 7;

// Answers the authentication, then does `then`.
LiveScript authorizing(std::vector<LiveAction> then = {}) {
  LiveScript script;
  script.on_message = [then](const LiveFrame&, std::size_t index) {
    if (index != 0) return std::vector<LiveAction>{};
    std::vector<LiveAction> out{LiveAction::text(std::string(kOk))};
    out.insert(out.end(), then.begin(), then.end());
    return out;
  };
  return script;
}

std::string telemetry_json(std::uint64_t mute_ms, std::uint64_t gaps, bool video,
                           std::uint32_t delay_ms) {
  return TelemetryMessage{mute_ms, gaps, video, delay_ms}.to_json();
}

class SendTelemetry : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    if (HasFatalFailure()) return;
    state_.sample_rate = 48000;
    state_.set_video(true, 2500);
    // As a connection that went live with these values has it.
    state_.sent_video_sync = std::pair{true, 2500u};
  }

  std::unique_ptr<FakeLiveService> start(LiveScript script) {
    auto started = FakeLiveService::create();
    EXPECT_TRUE(started) << started.error();
    if (!started) return nullptr;
    (*started)->script(std::move(script));
    return std::move(*started);
  }

  std::optional<LiveConnection> connect(const FakeLiveService& service,
                                        LiveConnectionLimits limits) {
    auto attempt = [](std::string url,
                      LiveConnectionLimits l) -> asio::awaitable<std::optional<LiveConnection>> {
      AuthMessage auth;
      auth.token = "token-1";
      auth.language = "ru";
      auth.preset = "forbidden";
      auth.device_id = "device-1";
      auto r = co_await connect_and_auth(std::move(url), auth, l);
      if (!r) co_return std::nullopt;
      co_return std::move(r->connection);
    };
    auto connection = run(attempt(service.url(), limits));
    EXPECT_TRUE(connection) << "the connection was not authorised";
    return connection;
  }

  void send(LiveConnection& connection) {
    run(send_telemetry(state_, faded_, gaps_, kNumber, connection));
  }

  // The Text frames after the authentication, once at least n have arrived.
  static std::vector<std::string> telemetry_received(const FakeLiveService& service,
                                                     std::size_t connection, std::size_t n) {
    EXPECT_TRUE(service.wait_for_frames(connection, n + 1, 5s));
    std::vector<std::string> out;
    const auto frames = service.connections().at(connection).frames;
    for (std::size_t i = 1; i < frames.size(); ++i)
      if (frames[i].kind == testing::LiveFrameKind::Text) out.push_back(frames[i].payload);
    return out;
  }

  static LiveConnectionLimits limits_with_send(std::chrono::milliseconds send) {
    return {.connect = 5s, .send = send, .answer = 5s, .close = 2s};
  }

  TelemetryState state_;
  SharedCounter faded_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  SharedCounter gaps_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

struct Step {
  std::uint64_t faded_frames = 0;
  std::uint64_t gaps = 0;
  std::optional<std::pair<bool, std::uint32_t>> video;  // new settings, when they change
  std::optional<std::string> sent;                      // the message, when one is due
};

TEST_F(SendTelemetry, SendsExactlyWhatChangedAndNothingWhenNothingDid) {
  auto service = start(authorizing());
  ASSERT_TRUE(service);
  auto connection = connect(*service, limits_with_send(5s));
  ASSERT_TRUE(connection);
  testing::CaptureLog log;

  const std::vector<Step> steps{
      // The first of a connection, with nothing faded, no gaps and the video as it started.
      {0, 0, std::nullopt, std::nullopt},
      // The video delay alone: both deltas 0.
      {0, 0, std::pair{true, 3000u}, telemetry_json(0, 0, true, 3000)},
      {48000, 2, std::nullopt, telemetry_json(1000, 2, true, 3000)},
      // Half a millisecond is no change yet; the second half is.
      {24, 0, std::nullopt, std::nullopt},
      {24, 0, std::nullopt, telemetry_json(1, 0, true, 3000)},
      {0, 0, std::pair{false, 0u}, telemetry_json(0, 0, false, 0)},
      {0, 0, std::nullopt, std::nullopt},
      {0, 1, std::nullopt, telemetry_json(0, 1, false, 0)},
  };
  std::vector<std::string> expected;
  for (const auto& step : steps) {
    faded_->fetch_add(step.faded_frames);
    gaps_->fetch_add(step.gaps);
    if (step.video) state_.set_video(step.video->first, step.video->second);
    send(*connection);
    if (step.sent) expected.push_back(*step.sent);
    // Whatever the filter counted has been taken.
    EXPECT_EQ(faded_->load(), 0u);
    EXPECT_EQ(gaps_->load(), 0u);
  }
  // In order, so a message sent where none was due would show as one too many before the last.
  EXPECT_EQ(telemetry_received(*service, 0, expected.size()), expected);
  EXPECT_EQ(state_.pending_mute_ms, 0u);
  EXPECT_EQ(state_.pending_gaps, 0u);
  EXPECT_TRUE(log.records().empty());
}

TEST_F(SendTelemetry, ASendThatRunsOutOfTimeKeepsItsAmountsForTheNextConnection) {
  // The service reads nothing after the authentication: the socket buffers fill up with
  // telemetry until a message cannot be written within the limit.
  auto stalled = start(authorizing({LiveAction::stop_reading()}));
  ASSERT_TRUE(stalled);
  auto first = connect(*stalled, limits_with_send(300ms));
  ASSERT_TRUE(first);
  testing::CaptureLog log;

  auto fill = [](TelemetryState& state, SharedCounter faded, SharedCounter gaps,
                 LiveConnection& connection) -> asio::awaitable<int> {
    int sent = 0;
    for (; sent < 1'000'000 && !connection.broken(); ++sent) {
      faded->fetch_add(48);  // 1 ms at 48000 Hz
      gaps->fetch_add(1);
      co_await send_telemetry(state, faded, gaps, kNumber, connection);
    }
    co_return sent;
  };
  const int sends = run(fill(state_, faded_, gaps_, *first));
  ASSERT_TRUE(first->broken()) << "every one of " << sends << " sends finished";

  const auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, log::Level::Warn);
  EXPECT_EQ(records[0].target, "client::session");
  EXPECT_EQ(records[0].message, "session 7: telemetry send failed: network: send timeout");
  // Only the last period's amounts failed; the video values stay as last sent.
  EXPECT_EQ(state_.pending_mute_ms, 1u);
  EXPECT_EQ(state_.pending_gaps, 1u);
  EXPECT_EQ(state_.sent_video_sync, (std::pair{true, 2500u}));
  first.reset();

  // The next period, on the next connection: one message with the sum of both.
  faded_->fetch_add(96000);
  gaps_->fetch_add(3);
  auto service = start(authorizing());
  ASSERT_TRUE(service);
  auto second = connect(*service, limits_with_send(5s));
  ASSERT_TRUE(second);
  send(*second);
  EXPECT_EQ(telemetry_received(*service, 0, 1),
            (std::vector<std::string>{telemetry_json(2001, 4, true, 2500)}));
  EXPECT_EQ(state_.pending_mute_ms, 0u);
  EXPECT_EQ(state_.pending_gaps, 0u);
}

TEST_F(SendTelemetry, AFinalTelemetryAbandonedByItsCallerLosesNothing) {
  auto stalled = start(authorizing({LiveAction::stop_reading()}));
  ASSERT_TRUE(stalled);
  // A send limit far beyond the caller's: the caller gives up first.
  auto first = connect(*stalled, limits_with_send(20s));
  ASSERT_TRUE(first);

  auto until_abandoned = [](TelemetryState& state, SharedCounter faded, SharedCounter gaps,
                            LiveConnection& connection) -> asio::awaitable<bool> {
    for (int i = 0; i < 1'000'000; ++i) {
      gaps->fetch_add(1);
      if (!co_await with_timeout(flush_telemetry(state, faded, gaps, kNumber, connection), 200ms))
        co_return true;
    }
    co_return false;
  };
  ASSERT_TRUE(run(until_abandoned(state_, faded_, gaps_, *first)));
  // The abandoned message's amount was taken from the counter and is pending.
  EXPECT_EQ(gaps_->load(), 0u);
  EXPECT_EQ(state_.pending_gaps, 1u);
  first.reset();

  gaps_->fetch_add(2);
  auto service = start(authorizing());
  ASSERT_TRUE(service);
  auto second = connect(*service, limits_with_send(5s));
  ASSERT_TRUE(second);
  run(flush_telemetry(state_, faded_, gaps_, kNumber, *second));
  EXPECT_EQ(telemetry_received(*service, 0, 1),
            (std::vector<std::string>{telemetry_json(0, 3, true, 2500)}));
}

TEST_F(SendTelemetry, CountersFedByTheAudioThreadMeanwhileLoseNothing) {
  auto service = start(authorizing());
  ASSERT_TRUE(service);
  auto connection = connect(*service, limits_with_send(5s));
  ASSERT_TRUE(connection);

  constexpr std::uint64_t kAdds = 200000;
  constexpr std::uint64_t kFramesEach = 7;
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (std::uint64_t i = 0; i < kAdds; ++i) {
      faded_->fetch_add(kFramesEach, std::memory_order_relaxed);
      gaps_->fetch_add(1, std::memory_order_relaxed);
    }
    done.store(true);
  });
  auto keep_sending = [](TelemetryState& state, SharedCounter faded, SharedCounter gaps,
                         LiveConnection& live,
                         const std::atomic<bool>& finished) -> asio::awaitable<void> {
    for (int i = 0; i < 100000; ++i) {
      const bool last = finished.load();
      co_await send_telemetry(state, faded, gaps, kNumber, live);
      if (last) break;
    }
  };
  run(keep_sending(state_, faded_, gaps_, *connection, done));
  audio.join();

  const std::uint64_t total_ms = kAdds * kFramesEach * 1000 / 48000;
  EXPECT_EQ(state_.mute_remainder, kAdds * kFramesEach * 1000 % 48000);
  EXPECT_EQ(state_.pending_mute_ms, 0u);
  EXPECT_EQ(state_.pending_gaps, 0u);
  // What the service received adds up to everything the audio thread counted.
  std::uint64_t received_ms = 0;
  std::uint64_t received_gaps = 0;
  const bool complete = service->wait_until(
      [&](const std::vector<testing::RecordedLiveConnection>& connections) {
        received_ms = 0;
        received_gaps = 0;
        const auto& frames = connections.at(0).frames;
        for (std::size_t i = 1; i < frames.size(); ++i) {
          const auto message = boost::json::parse(frames[i].payload).as_object();
          received_ms += message.at("unverified_mute_ms_delta").to_number<std::uint64_t>();
          received_gaps += message.at("audio_gaps_delta").to_number<std::uint64_t>();
        }
        return received_ms == total_ms && received_gaps == kAdds;
      },
      5s);
  EXPECT_TRUE(complete) << received_ms << " ms of " << total_ms << ", " << received_gaps
                        << " gaps of " << kAdds;
}

}  // namespace
}  // namespace hushmark::client
