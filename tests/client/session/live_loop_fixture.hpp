#pragma once
// A live connection run against the loopback fake live service, by a session whose account is
// signed in at the fake HTTP service, with short injected waits. The audio path is played by a
// feeder thread that offers 20 ms chunks to the session's channel and rings its doorbell when
// the session's threshold asks for it, as the filter does.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "client/auth/memory_session_store.hpp"
#include "client/auth/service_client.hpp"
#include "client/connection/live_connection.hpp"
#include "client/core/doorbell.hpp"
#include "client/session/live_slot.hpp"
#include "client/session/new_session.hpp"
#include "client/session/offer_chunk.hpp"
#include "client/session/run_live_connection.hpp"
#include "tests/client/session/live_test_support.hpp"
#include "tests/support/async_run.hpp"
#include "tests/support/capture_log.hpp"
#include "tests/support/fake_live_service.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/recording_host.hpp"
#include "tests/support/runtime_test.hpp"
#include "tests/support/service_client_setup.hpp"
#include "tests/support/test_jwt.hpp"

namespace hushmark::client::test {

using namespace std::chrono_literals;
using hushmark::testing::LiveAction;
using hushmark::testing::LiveFrame;
using hushmark::testing::LiveFrameKind;
using hushmark::testing::LiveScript;

inline constexpr std::size_t kChunkSamples = 320;  // 20 ms at 16 kHz

inline std::string auth_ok(double remaining = 3600, bool progress = true) {
  return fmt::format(R"({{"type":"auth_ok","tier":"pro","remaining_seconds":{},"progress":{}}})",
                     remaining, progress ? "true" : "false");
}

// The 16 kHz samples of every binary message a connection received, in order.
inline std::vector<std::int16_t> received_samples(
    const hushmark::testing::RecordedLiveConnection& c) {
  std::vector<std::int16_t> out;
  for (const auto& frame : c.frames) {
    if (frame.kind != LiveFrameKind::Binary) continue;
    for (std::size_t i = 0; i + 1 < frame.payload.size(); i += 2) {
      const auto lo = static_cast<std::uint8_t>(frame.payload[i]);
      const auto hi = static_cast<std::uint8_t>(frame.payload[i + 1]);
      out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8))));
    }
  }
  return out;
}

inline std::size_t count_frames(const hushmark::testing::RecordedLiveConnection& c,
                                LiveFrameKind kind) {
  std::size_t n = 0;
  for (const auto& frame : c.frames) n += frame.kind == kind ? 1 : 0;
  return n;
}

inline std::vector<std::string> texts_after_auth(
    const hushmark::testing::RecordedLiveConnection& c) {
  std::vector<std::string> out;
  bool first = true;
  for (const auto& frame : c.frames) {
    if (frame.kind != LiveFrameKind::Text) continue;
    if (!first) out.push_back(frame.payload);
    first = false;
  }
  return out;
}

class LiveLoopTest : public hushmark::testing::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    if (HasFatalFailure()) return;
    strand_ = asio::make_strand(runtime_->executor());
    auto service = hushmark::testing::FakeService::create();
    ASSERT_TRUE(service) << service.error();
    service_ = std::move(*service);
    auto live = hushmark::testing::FakeLiveService::create();
    ASSERT_TRUE(live) << live.error();
    live_ = std::move(*live);
    const hushmark::testing::FakeApi api_routes{*service_};
    auto store = std::make_shared<MemorySessionStore>();
    token_ = hushmark::testing::make_token_with_lifetime(1000, 3600, "live");
    ASSERT_TRUE(
        hushmark::testing::script_saved_sign_in(api_routes, *store,
                                                {.saved = {"saved-refresh-token", "e@x.test"},
                                                 .access_token = token_,
                                                 .next_refresh_token = "next-refresh-token"}));
    auto api = hushmark::testing::make_test_api(api_routes);
    ASSERT_TRUE(api);
    client_ = hushmark::testing::start_service_client(*runtime_, *api,
                                                      {.store = store, .live_url = live_->url()});
    // Signed in; the plan may still be on its way.
    ASSERT_TRUE(RuntimeTest::run(
        hushmark::testing::account_reaches(*client_, hushmark::testing::is_signed_in)));
    shared_ = std::make_shared<const PluginShared>(PluginShared{
        live_->url(), "device-1", "1.0.0", "29.0.2", client_, LiveSessionSlot::create()});
  }

  void TearDown() override {
    stop_feeding();
    // A run a failed test left behind ends before what it uses goes.
    if (session_) session_->cancel.cancel();
    if (running_ && running_->valid()) running_->wait_for(5s);
    handle_.reset();
    session_.reset();
    client_.reset();
    RuntimeTest::TearDown();
  }

  static SessionTimings short_timings() {
    SessionTimings t;
    t.watchdog_period = 50ms;
    t.ping_period = 100ms;
    t.telemetry_period = 200ms;
    t.silence_limit = 400ms;
    t.settings_pause = 150ms;
    t.final_telemetry_limit = 300ms;
    t.connection.send = 1000ms;
    t.connection.close = 500ms;
    t.connection.answer = 2000ms;
    t.connection.connect = 2000ms;
    return t;
  }

  // A session with fresh channels; the filter's ends stay here.
  void make_session(SessionConfig config = {}, SessionTimings timings = short_timings()) {
    config_ = config;
    auto [spans_tx, spans_rx] = make_channel<CensorSpan>(256);
    auto [audio_tx, audio_rx] = make_channel<AudioChunk>(2048);
    spans_rx_.emplace(std::move(spans_rx));
    audio_tx_.emplace(std::move(audio_tx));
    auto bell = Doorbell::create();
    ASSERT_TRUE(bell) << bell.error();
    bell_ = *bell;
    SessionChannels channels{std::move(spans_tx),
                             std::move(audio_rx),
                             bell_,
                             std::make_shared<HoldPosition>(),
                             std::make_shared<std::atomic<std::uint64_t>>(0),
                             std::make_shared<std::atomic<std::uint64_t>>(0),
                             kLatency,
                             48000};
    auto [session, handle] = new_session(shared_, std::move(channels), config, host_, timings);
    session_ = std::make_unique<Session>(std::move(session));
    handle_.emplace(std::move(handle));
    session_->access_token = token_;
    // The filter has been handing over audio: the session would not be live otherwise.
    queue_audio(next_position_, kChunkSamples);
  }

  // Queues `samples` of audio from `from` in the session's replay queue, as if it had arrived
  // before the connection.
  void queue_audio(std::uint64_t from, std::size_t samples, std::size_t chunk = kChunkSamples) {
    for (std::size_t at = 0; at < samples; at += chunk)
      session_->replay.push(client::testing::chunk_at(from + at, chunk),
                            std::chrono::steady_clock::now());
    next_position_ = from + samples;
  }

  // Offers one chunk as the filter does: into the channel, then the doorbell when the chunk
  // reaches the session's threshold. True when it rang.
  bool offer_chunk() {
    const bool rang = client::offer_chunk(*audio_tx_, *session_->channels.bell_threshold, *bell_,
                                          client::testing::chunk_at(next_position_, kChunkSamples));
    next_position_ += kChunkSamples;
    return rang;
  }

  // From here on a chunk every 20 ms, until stop_feeding().
  void start_feeding() {
    feeding_.store(true);
    feeder_ = std::thread([this] {
      auto next = std::chrono::steady_clock::now();
      while (feeding_.load()) {
        offer_chunk();
        next += 20ms;
        std::this_thread::sleep_until(next);
      }
    });
  }
  void stop_feeding() {
    feeding_.store(false);
    if (feeder_.joinable()) feeder_.join();
  }

  std::optional<LiveAuthorized> connect() {
    AuthMessage auth;
    auth.token = token_;
    auth.language = config_.language;
    auto connecting =
        [](std::string url, AuthMessage message,
           LiveConnectionLimits limits) -> asio::awaitable<std::optional<LiveAuthorized>> {
      auto result = co_await connect_and_auth(std::move(url), std::move(message), limits);
      EXPECT_TRUE(result) << (result ? "" : to_string(result.error()));
      if (!result) co_return std::nullopt;
      co_return std::move(*result);
    };
    return hushmark::testing::run_async(
        strand_, connecting(live_->url(), auth, session_->timings.connection));
  }

  // Starts the loop on the session's strand over a connection just accepted.
  std::future<SessionOutcome>& run(LiveAuthorized authorized) {
    running_ = asio::co_spawn(strand_,
                              run_live_connection(*session_, std::move(authorized.connection),
                                                  authorized.plan, authorized.progress, config_),
                              asio::use_future);
    return *running_;
  }

  // Connects and runs; the outcome within `limit`, or none.
  std::optional<SessionOutcome> run_to_end(std::chrono::milliseconds limit = 5s) {
    auto authorized = connect();
    if (!authorized) return std::nullopt;
    return outcome_within(run(std::move(*authorized)), limit);
  }

  static std::optional<SessionOutcome> outcome_within(std::future<SessionOutcome>& future,
                                                      std::chrono::milliseconds limit) {
    if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

  std::vector<CensorSpan> spans_received() {
    std::vector<CensorSpan> out;
    while (auto span = spans_rx_->try_receive()) out.push_back(*span);
    return out;
  }

  static constexpr std::uint64_t kLatency = 48;

  hushmark::testing::CaptureLog log_;
  std::unique_ptr<hushmark::testing::FakeService> service_;
  std::unique_ptr<hushmark::testing::FakeLiveService> live_;
  std::shared_ptr<ServiceClient> client_;
  SharedPluginShared shared_;
  std::shared_ptr<hushmark::testing::RecordingHost> host_ =
      std::make_shared<hushmark::testing::RecordingHost>();
  std::string token_;
  SessionConfig config_;
  std::unique_ptr<Session> session_;
  std::optional<SessionHandle> handle_;
  std::optional<Receiver<CensorSpan>> spans_rx_;
  std::optional<Sender<AudioChunk>> audio_tx_;
  std::shared_ptr<Doorbell> bell_;
  std::uint64_t next_position_ = 16000;
  std::atomic<bool> feeding_{false};
  std::thread feeder_;
  std::optional<std::future<SessionOutcome>> running_;
  asio::any_io_executor strand_;
};

}  // namespace hushmark::client::test
