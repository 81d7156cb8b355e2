// The supervisor around live connections: two filters share the one live slot, a stop while
// live ends the session at once, and a service that refuses or stalls for a while is live
// again once it recovers.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "tests/client/session/supervisor_fixture.hpp"

namespace hushmark::client::test {
namespace {

using Status = SessionStatus;
using testing::LiveScript;

// Accepts, answers the auth message with a pro plan, and stays quiet (Pings are answered by
// the WebSocket layer).
LiveScript accepting() {
  return testing::answer_first_message(
      R"({"type":"auth_ok","tier":"pro","remaining_seconds":3600,"progress":true})");
}

class SupervisorLive : public SupervisorTest {
 protected:
  static std::string live_line(const RunningSession& s) {
    return fmt::format("session {} live: tier pro, 3600s left", s.number);
  }
  // Until the session is live and its Active status published. The live line comes first and
  // the status a moment later, so a test that reads the status must wait for both: on a loaded
  // machine the moment between them is long enough to read the status before it.
  bool wait_live(const RunningSession& s, std::chrono::milliseconds limit = 5s) {
    if (!log_.wait_for(live_line(s), limit)) return false;
    const std::string active = fmt::format("session {}: Active(", s.number);
    return eventually(
        [&] {
          std::size_t lives = 0;
          std::size_t actives = 0;
          for (const auto& message : log_.messages()) {
            lives += message == live_line(s);
            actives += message.starts_with(active);
          }
          return actives >= lives;
        },
        limit);
  }
  static bool is_active(const RunningSession& s) {
    return std::holds_alternative<Status::Active>(s.handle->status_snapshot().value);
  }
};

TEST_F(SupervisorLive, TheSecondFilterIsBusyUntilTheFirstStops) {
  sign_in();
  live_->script(accepting());
  auto first_host = std::make_shared<testing::RecordingHost>();
  first_host->set_name("Mic A");
  auto second_host = std::make_shared<testing::RecordingHost>();
  second_host->set_name("Mic B");
  auto& first = start({}, short_timings(), first_host);
  first.feed();
  ASSERT_TRUE(wait_live(first));
  auto& second = start({}, short_timings(), second_host);
  second.feed();
  ASSERT_TRUE(wait_for_status(second, Status{Status::Busy{"Mic A"}}));
  EXPECT_TRUE(is_active(first));
  EXPECT_EQ(slot_->holder()->name, "Mic A");

  ASSERT_TRUE(stop_and_wait(first));
  ASSERT_TRUE(wait_live(second));
  EXPECT_EQ(slot_->holder()->name, "Mic B");
  EXPECT_TRUE(is_active(second));
  ASSERT_TRUE(stop_and_wait(second));
  EXPECT_FALSE(slot_->holder());
}

TEST_F(SupervisorLive, AStopWhileLiveEndsAtOnceAndReleasesTheConnection) {
  sign_in();
  live_->script(accepting());
  auto& s = start();
  s.feed();
  ASSERT_TRUE(wait_live(s));
  // Audio reaches the service while live.
  ASSERT_TRUE(live_->wait_for_frames(0, 3, 5s));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(stop_and_wait(s, 1s));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  EXPECT_EQ(count(stopped_line(s)), 1u);
  EXPECT_TRUE(live_->wait_for_closed(0, 1s));
  EXPECT_FALSE(slot_->holder());
}

TEST_F(SupervisorLive, LiveAgainOnceUpgradesAreNoLongerRefused) {
  sign_in();
  LiveScript refusing;
  refusing.upgrade_status = 503;
  live_->script(refusing);
  auto& s = start();
  s.feed();
  ASSERT_TRUE(wait_for_status(s, Status{Status::Retrying{Problem::ServerUnavailable}}));
  ASSERT_TRUE(wait_for_connections(3));
  live_->script(accepting());
  ASSERT_TRUE(wait_live(s, 8s));
  EXPECT_TRUE(is_active(s));
  EXPECT_TRUE(stop_and_wait(s));
}

TEST_F(SupervisorLive, LiveAgainOnceAServiceThatNeverAnsweredAnswers) {
  sign_in();
  live_->script(LiveScript{});  // accepts, never answers the auth message
  auto& s = start();
  s.feed();
  ASSERT_TRUE(wait_for_status(s, Status{Status::Retrying{Problem::Offline}}, 6s));
  live_->script(accepting());
  ASSERT_TRUE(wait_live(s, 8s));
  EXPECT_TRUE(is_active(s)) << fmt::format("{}", s.handle->status_snapshot());
  EXPECT_TRUE(stop_and_wait(s));
}

// A replay that the service holds up: its connections have a small receive buffer, the
// auth message is answered only after `answer_after` (so that the session keeps a long delay's
// worth of audio meanwhile), and reading pauses for `pause` at the first message after it,
// answering Pings (with Pongs) only after that.
class SupervisorReplay : public SupervisorLive {
 protected:
  static constexpr auto kAnswerAfter = 1000ms;
  static constexpr std::size_t kReplayMessages = 125;  // 10 s of audio, 80 ms a message

  void use_holding_service(std::chrono::milliseconds pause) {
    live_.reset();
    testing::FakeLiveServiceOptions options;
    options.receive_buffer_bytes = 4096;
    options.max_segment_bytes = 536;
    auto live = testing::FakeLiveService::create(options);
    ASSERT_TRUE(live) << live.error();
    live_ = std::move(*live);
    LiveScript script;
    script.on_message = [pause](const testing::LiveFrame&, std::size_t index) {
      if (index == 0)
        return std::vector<testing::LiveAction>{testing::LiveAction::text(
            R"({"type":"auth_ok","tier":"pro","remaining_seconds":3600,"progress":true})",
            kAnswerAfter)};
      // A Ping of the service's own, after the pause: nothing the session acts on.
      if (index == 1) return std::vector<testing::LiveAction>{testing::LiveAction::ping(pause)};
      return std::vector<testing::LiveAction>{};
    };
    live_->script(std::move(script));
  }

  static SessionConfig long_delay() {
    SessionConfig config;
    config.delay = 10s;
    return config;
  }

  // Ten times faster than real time until the auth message is nearly answered, so that the
  // session holds the whole delay's worth when it goes live; in real time from then on.
  void feed_ahead(RunningSession& s) {
    s.feed(1ms);
    ASSERT_TRUE(wait_for_connections(1));
    ASSERT_TRUE(live_->wait_for_frames(0, 1, 5s));
    std::this_thread::sleep_for(kAnswerAfter - 200ms);
    s.feeder->set_period(10ms);
  }

  std::size_t binary_frames(std::size_t connection) const {
    const auto all = live_->connections();
    std::size_t n = 0;
    for (const auto& frame : all.at(connection).frames)
      n += frame.kind == testing::LiveFrameKind::Binary;
    return n;
  }
  std::size_t pings(std::size_t connection) const {
    const auto all = live_->connections();
    std::size_t n = 0;
    for (const auto& frame : all.at(connection).frames)
      n += frame.kind == testing::LiveFrameKind::Ping;
    return n;
  }
};

// The replay outlasts the silence limit: the service reads nothing for 800 ms while the
// replay's 10 s of audio cannot all fit into the connection's buffers. Had the loop started
// early, its Pings would have waited behind the replay, unanswered past the limit; had the
// silence been counted from before the replay, the first watchdog tick would have ended it.
TEST_F(SupervisorReplay, AServiceThatAnswersPingsStaysLiveThroughAReplayLongerThanTheSilenceLimit) {
  use_holding_service(800ms);
  sign_in();
  auto timings = short_timings();
  timings.silence_limit = 300ms;
  timings.watchdog_period = 50ms;
  timings.ping_period = 100ms;
  timings.connection.answer = 3000ms;
  timings.connection.send = 3000ms;
  auto& s = start(long_delay(), timings);
  feed_ahead(s);
  ASSERT_TRUE(wait_live(s, 5s));
  // Live for well over the silence limit after the replay, on Pongs alone.
  ASSERT_TRUE(live_->wait_until(
      [](const auto& all) {
        std::size_t n = 0;
        for (const auto& frame : all.at(0).frames) n += frame.kind == testing::LiveFrameKind::Ping;
        return n >= 10;
      },
      5s));
  EXPECT_FALSE(log_.contains(fmt::format("session {}: server went silent", s.number)));
  EXPECT_TRUE(is_active(s)) << fmt::format("{}", s.handle->status_snapshot());
  EXPECT_EQ(connections(), 1u);
  EXPECT_GE(binary_frames(0), kReplayMessages);
  EXPECT_TRUE(stop_and_wait(s));
}

// A stop while a replay's send waits for the service ends the session within its limits.
TEST_F(SupervisorReplay, AStopDuringTheReplayEndsTheSessionWithinItsLimits) {
  use_holding_service(2500ms);
  sign_in();
  auto timings = short_timings();
  timings.connection.answer = 3000ms;
  timings.connection.send = 4000ms;
  auto& s = start(long_delay(), timings);
  feed_ahead(s);
  ASSERT_TRUE(wait_live(s, 5s));
  // The replay's messages: what had been offered by then, up to the delay's worth.
  const std::size_t held = std::min<std::size_t>(kReplayMessages, s.feeder->offered() / 8);
  ASSERT_TRUE(live_->wait_for_frames(0, 2, 5s));  // the auth message and the replay's first
  std::this_thread::sleep_for(200ms);             // the replay now waits for room
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(stop_and_wait(s, 1s));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  EXPECT_EQ(count(stopped_line(s)), 1u);
  EXPECT_FALSE(slot_->holder());
  // Once its pause is over the service reads what had reached it and finds the connection
  // gone: the replay was cut short, not sent to its end.
  ASSERT_TRUE(live_->wait_for_closed(0, 5s));
  EXPECT_LT(binary_frames(0), held);
  EXPECT_EQ(pings(0), 0u);  // the loop never ran
  EXPECT_EQ(count(stopped_line(s)), 1u);
}

}  // namespace
}  // namespace hushmark::client::test
