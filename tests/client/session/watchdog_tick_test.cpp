// The half-second check: readiness first, then more than the silence limit without a sign of
// life backs off; and the silence clock that starts when the replay ends.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "client/session/watchdog_tick.hpp"
#include "tests/client/session/live_test_support.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using testing::kT0;

struct TickCase {
  const char* name;
  std::optional<SessionStatus> readiness;
  std::chrono::nanoseconds since_last;  // now - last message; negative: the message is ahead
  std::optional<LiveEnd> end;
};
void PrintTo(const TickCase& c, std::ostream* out) {
  *out << c.name;
}

class WatchdogTick : public ::testing::TestWithParam<TickCase> {};

TEST_P(WatchdogTick, Table) {
  const TickCase& c = GetParam();
  const auto last = kT0;
  EXPECT_EQ(decide_watchdog_tick(c.readiness, last + c.since_last, last, 4s, 5), c.end);
}

const std::optional<LiveEnd> kSilent = LiveEnd::back_off_offline("session 5: server went silent");

LiveEnd enter(SessionStatus status) {
  return LiveEnd::outcome(SessionOutcome{SessionOutcome::EnterStatus{std::move(status)}});
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, WatchdogTick,
    ::testing::Values(TickCase{"JustHeard", std::nullopt, 0s, std::nullopt},
                      TickCase{"ExactlyTheLimit", std::nullopt, 4s, std::nullopt},
                      TickCase{"JustOverTheLimit", std::nullopt, 4s + 1ns, kSilent},
                      TickCase{"LongSilent", std::nullopt, 60s, kSilent},
                      TickCase{"AMessageAheadOfTheClockIsJustNow", std::nullopt, -10s,
                               std::nullopt},
                      TickCase{"NotReady", SessionStatus{SessionStatus::NoAudio{}}, 0s,
                               enter({SessionStatus::NoAudio{}})},
                      // Readiness is checked first: a lost readiness wins over a silent service.
                      TickCase{"NotReadyAndSilent", SessionStatus{SessionStatus::Standby{}}, 60s,
                               enter({SessionStatus::Standby{}})},
                      TickCase{"SignedOut", SessionStatus{SessionStatus::SignedOut{}}, 1s,
                               enter({SessionStatus::SignedOut{}})}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(WatchdogTick, TheLimitIsTheGivenOne) {
  EXPECT_EQ(decide_watchdog_tick(std::nullopt, kT0 + 101ms, kT0, 100ms, 2),
            LiveEnd::back_off_offline("session 2: server went silent"));
  EXPECT_EQ(decide_watchdog_tick(std::nullopt, kT0 + 100ms, kT0, 100ms, 2), std::nullopt);
}

// The replay reads no message, and the first watchdog tick is due as soon as it ends: a replay
// longer than the silence limit must not count as silence of the service.
TEST(SilenceClock, StartsWhenTheReplayEnds) {
  AudioStream stream = testing::make_stream();
  const auto replay_end = kT0 + 5s;  // the stream was built at kT0
  // Counted from the stream's creation, the service would look silent at the first tick.
  EXPECT_EQ(decide_watchdog_tick(std::nullopt, replay_end, stream.last_message(), 4s, 1),
            LiveEnd::back_off_offline("session 1: server went silent"));
  start_silence_clock(stream, replay_end);
  EXPECT_EQ(decide_watchdog_tick(std::nullopt, replay_end, stream.last_message(), 4s, 1),
            std::nullopt);
  EXPECT_EQ(decide_watchdog_tick(std::nullopt, replay_end + 4s, stream.last_message(), 4s, 1),
            std::nullopt);
  // From there on the rule is the usual one.
  EXPECT_EQ(decide_watchdog_tick(std::nullopt, replay_end + 4s + 1ns, stream.last_message(), 4s, 1),
            LiveEnd::back_off_offline("session 1: server went silent"));
}

}  // namespace
}  // namespace hushmark::client
