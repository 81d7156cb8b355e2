// The supervisor around live connections: two filters share the one live slot, a stop while
// live ends the session at once, and a service that refuses or stalls for a while is live
// again once it recovers.

#include <chrono>
#include <memory>
#include <string>
#include <variant>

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
  bool wait_live(const RunningSession& s, std::chrono::milliseconds limit = 5s) {
    return log_.wait_for(live_line(s), limit);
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
  // Going Active again is the recovery; whether it is still Active a moment later depends on
  // how fast a loaded machine serves the shortened silence limit, so it is not asked here.
  ASSERT_TRUE(wait_live(s, 8s));
  EXPECT_TRUE(stop_and_wait(s));
}

}  // namespace
}  // namespace hushmark::client::test
