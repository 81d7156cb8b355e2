#pragma once
// Sessions run end to end as the filter runs them: a real service client signed in through the
// loopback fake HTTP service, the loopback fake live service, the process's live slot, a
// recording host, and the session's real channels fed as the audio path feeds them (a chunk
// offered without waiting, then the doorbell rung), with short injected waits.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "client/auth/memory_session_store.hpp"
#include "client/auth/service_client.hpp"
#include "client/core/doorbell.hpp"
#include "client/session/live_slot.hpp"
#include "client/session/new_session.hpp"
#include "client/session/run_session.hpp"
#include "tests/support/capture_log.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_live_service.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/recording_host.hpp"
#include "tests/support/runtime_test.hpp"
#include "tests/support/service_client_setup.hpp"
#include "tests/support/test_jwt.hpp"

namespace hushmark::client::test {

using namespace std::chrono_literals;

// The audio path's side of a session's audio channel: a thread that offers a 10 ms chunk of
// contiguous 16 kHz audio every `period` and rings the doorbell after each, as the filter's
// audio callback does.
class AudioFeeder {
 public:
  AudioFeeder(Sender<AudioChunk>& audio, std::shared_ptr<Doorbell> bell,
              std::chrono::milliseconds period = 10ms)
      : audio_(audio), bell_(std::move(bell)), period_(period) {
    thread_ = std::thread([this] { run(); });
  }
  ~AudioFeeder() { stop(); }
  AudioFeeder(const AudioFeeder&) = delete;
  AudioFeeder& operator=(const AudioFeeder&) = delete;

  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  std::uint64_t offered() const { return offered_.load(); }
  // From the next chunk on; the audio stays contiguous.
  void set_period(std::chrono::milliseconds period) { period_.store(period); }

 private:
  void run() {
    auto next = std::chrono::steady_clock::now();
    std::uint64_t position = 0;
    while (!stop_.load()) {
      AudioChunk chunk{position, std::vector<std::int16_t>(kSamples, 100)};
      position += kSamples;
      if (audio_.try_send(std::move(chunk))) ++offered_;
      bell_->ring();
      next += period_.load();
      std::this_thread::sleep_until(next);
    }
  }

  static constexpr std::size_t kSamples = 160;
  Sender<AudioChunk>& audio_;
  std::shared_ptr<Doorbell> bell_;
  std::atomic<std::chrono::milliseconds> period_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> offered_{0};
  std::thread thread_;
};

// One started session as its filter holds it.
struct RunningSession {
  std::optional<SessionHandle> handle;
  std::uint64_t number = 0;
  std::optional<Receiver<CensorSpan>> spans;
  std::optional<Sender<AudioChunk>> audio;
  std::shared_ptr<Doorbell> bell;
  SharedHoldPosition hold;
  std::unique_ptr<AudioFeeder> feeder;

  void feed(std::chrono::milliseconds period = 10ms) {
    feeder = std::make_unique<AudioFeeder>(*audio, bell, period);
  }
  // What the filter's destruction does: the audio stops, the handle goes.
  void release() {
    if (feeder) feeder->stop();
    handle.reset();
  }
};

// The name of a case in a table of parameters, from its `name` field.
template <class Case>
std::string param_name(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

using hushmark::testing::eventually;

class SupervisorTest : public testing::RuntimeTest {
 public:
  void SetUp() override {
    RuntimeTest::SetUp();
    if (HasFatalFailure()) return;
    auto service = testing::FakeService::create();
    ASSERT_TRUE(service) << service.error();
    service_ = std::move(*service);
    auto live = testing::FakeLiveService::create();
    ASSERT_TRUE(live) << live.error();
    live_ = std::move(*live);
    slot_ = LiveSessionSlot::create();
  }

  void TearDown() override {
    // What the sessions logged, for the reader of a failure.
    if (HasFailure())
      for (const auto& message : log_.messages()) std::cerr << "logged: " << message << "\n";
    sessions_.clear();
    client_.reset();
    RuntimeTest::TearDown();
    for (const auto& record : log_.records())
      EXPECT_EQ(record.message.find(access_token_), std::string::npos) << record.message;
  }

  testing::FakeApi api() { return testing::FakeApi{*service_}; }

  // Signs the service client in as e@x: the restore's refresh gives a long-lived access token
  // (then `later` in turn for later refreshes), the quota a pro plan.
  void sign_in(std::vector<testing::ScriptedResponse> later = {}) {
    ASSERT_TRUE(testing::script_saved_sign_in(api(), *memory_store_,
                                              {.saved = {"refresh-secret-0", "e@x"},
                                               .access_token = access_token_,
                                               .next_refresh_token = "refresh-secret-1",
                                               .later_refreshes = std::move(later)}));
    start_client();
    if (HasFatalFailure()) return;
    // Until the restore's refresh and quota request are done and the plan is shown.
    ASSERT_TRUE(wait_for_account(testing::shows_plan));
  }

  void start_client() {
    auto made = testing::make_test_api(api());
    ASSERT_TRUE(made);
    ServiceClientOptions options;
    options.poll_interval = 30ms;
    client_ = testing::start_service_client(
        *runtime_, *made, {.store = store_, .live_url = live_->url(), .options = options});
    shared_ = std::make_shared<const PluginShared>(
        PluginShared{live_->url(), "device-1", "1.0.0", "29.0.2", client_, slot_});
  }

  bool wait_for_account(testing::AccountCondition predicate, std::chrono::milliseconds limit = 5s) {
    return run(testing::account_reaches(*client_, std::move(predicate), limit));
  }

  // Short waits on the real clock; the connection's limits short enough for a test to see
  // each of them run out.
  static SessionTimings short_timings() {
    SessionTimings t;
    t.status_wait = 40ms;
    t.readiness_tick = 40ms;
    t.connection.connect = 1500ms;
    t.connection.answer = 1500ms;
    t.connection.send = 1000ms;
    t.connection.close = 300ms;
    return t;
  }

  // Starts a session as spawn_session does, keeping its number for the log lines.
  RunningSession& start(SessionConfig config = {}, SessionTimings timings = short_timings(),
                        std::shared_ptr<testing::RecordingHost> host = nullptr) {
    auto [spans_tx, spans_rx] = make_channel<CensorSpan>(256);
    auto [audio_tx, audio_rx] = make_channel<AudioChunk>(2048);
    auto bell = Doorbell::create();
    EXPECT_TRUE(bell) << bell.error();
    auto hold = std::make_shared<HoldPosition>();
    SessionChannels channels{std::move(spans_tx),
                             std::move(audio_rx),
                             *bell,
                             hold,
                             std::make_shared<std::atomic<std::uint64_t>>(0),
                             std::make_shared<std::atomic<std::uint64_t>>(0),
                             48,
                             48000};
    auto [session, handle] =
        new_session(shared_, std::move(channels), config, host ? host : host_, std::move(timings));
    auto running = std::make_unique<RunningSession>();
    running->number = session.number;
    running->handle.emplace(std::move(handle));
    running->spans.emplace(std::move(spans_rx));
    running->audio.emplace(std::move(audio_tx));
    running->bell = *bell;
    running->hold = hold;
    asio::co_spawn(strand(), run_session(std::move(session)), asio::detached);
    sessions_.push_back(std::move(running));
    return *sessions_.back();
  }

  static std::string status_line(const RunningSession& s, const SessionStatus& status) {
    return fmt::format("session {}: {}", s.number, status);
  }
  static std::string stopped_line(const RunningSession& s) {
    return fmt::format("session {} stopped", s.number);
  }
  bool wait_for_status(const RunningSession& s, const SessionStatus& status,
                       std::chrono::milliseconds limit = 5s) {
    return log_.wait_for(status_line(s, status), limit);
  }
  std::size_t count(const std::string& line) const {
    std::size_t n = 0;
    for (const auto& message : log_.messages()) n += message == line;
    return n;
  }

  // Releases the handle and waits for the task's end: its last line, then its record gone
  // (the session's end of the audio channel released). True when both came within `limit`.
  bool stop_and_wait(RunningSession& s, std::chrono::milliseconds limit = 2s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    s.release();
    if (!log_.wait_for(stopped_line(s), limit)) return false;
    return eventually([&s] { return s.audio->is_closed(); },
                      std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now()));
  }

  std::size_t connections() const { return live_->connections().size(); }
  bool wait_for_connections(std::size_t n, std::chrono::milliseconds limit = 5s) const {
    return live_->wait_until([n](const auto& all) { return all.size() >= n; }, limit);
  }

  testing::CaptureLog log_;
  std::unique_ptr<testing::FakeService> service_;
  std::unique_ptr<testing::FakeLiveService> live_;
  std::shared_ptr<MemorySessionStore> memory_store_ = std::make_shared<MemorySessionStore>();
  std::shared_ptr<SessionStore> store_ = memory_store_;
  std::shared_ptr<ServiceClient> client_;
  std::shared_ptr<LiveSessionSlot> slot_;
  SharedPluginShared shared_;
  std::shared_ptr<testing::RecordingHost> host_ = std::make_shared<testing::RecordingHost>();
  std::string access_token_ = testing::make_token_with_lifetime(1000, 3600, "session");
  std::vector<std::unique_ptr<RunningSession>> sessions_;
};

}  // namespace hushmark::client::test
