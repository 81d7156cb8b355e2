// What the session reports: faded frames folded into milliseconds with the rest carried, gaps,
// the video values, when a message is due and what a sent one takes off.

#include "client/session/telemetry_state.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace hushmark::client {

// Checks how TelemetryState gathers faded frames, gaps and video values, decides whether a report
// is due, and settles up once one is sent. Two tables drive it: one feeds frames and gaps through
// add and reads the pending totals, the other compares message with an expected report or with
// none. The final test walks the whole cycle, where the message that was taken must be the one
// handed to mark_sent. The PrintTo overloads give GoogleTest readable output when a case fails.
void PrintTo(const TelemetryMessage& m, std::ostream* os) {
  *os << m.to_json();
}

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(TelemetryState, StartsWithTheSettingsVideoValuesNothingSentAndNothingPending) {
  SessionConfig config;
  config.has_video_source = true;
  config.video_delay_ms = 2500;
  const auto state = TelemetryState::from_config(config, 48000);
  EXPECT_TRUE(state.video_sync_enabled);
  EXPECT_EQ(state.video_sync_delay_ms, 2500u);
  // Empty is distinct from a recorded {false, 0}: as long as nothing is recorded, a message is due
  // even with video off and all amounts at 0.
  EXPECT_FALSE(state.sent_video_sync);
  EXPECT_EQ(state.mute_remainder, 0u);
  EXPECT_EQ(state.pending_mute_ms, 0u);
  EXPECT_EQ(state.pending_gaps, 0u);
  EXPECT_EQ(state.sample_rate, 48000u);
}

struct AddCase {
  const char* name;
  std::uint32_t rate;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> adds;  // faded frames, gaps
  std::uint64_t pending_mute_ms;
  // Counted in thousandths of a frame, not in frames: 24 faded frames at 48000 leave 24 * 1000 =
  // 24000, still short of the 48000 that make one millisecond.
  std::uint64_t mute_remainder;
  std::uint64_t pending_gaps;
  // The start values come last and have defaults, so rows that begin at zero can leave them out.
  // The rows are positional, so a field inserted earlier would shift their numbers.
  std::uint64_t start_mute_ms = 0;
  std::uint64_t start_gaps = 0;
};

void PrintTo(const AddCase& c, std::ostream* os) {
  *os << c.name;
}

class TelemetryAdd : public ::testing::TestWithParam<AddCase> {};

TEST_P(TelemetryAdd, FoldsFramesIntoMillisecondsAndCountsGaps) {
  const auto& c = GetParam();
  TelemetryState state;
  state.sample_rate = c.rate;
  state.pending_mute_ms = c.start_mute_ms;
  state.pending_gaps = c.start_gaps;
  // All adds go to the same state, so a remainder left by one call counts in the next: 24000 +
  // 24000 reaches 48000 and yields 1 ms with nothing left over.
  for (const auto& [frames, gaps] : c.adds) state.add(frames, gaps);
  EXPECT_EQ(state.pending_mute_ms, c.pending_mute_ms);
  EXPECT_EQ(state.mute_remainder, c.mute_remainder);
  EXPECT_EQ(state.pending_gaps, c.pending_gaps);
}

// The saturating rows cover separate limits: kMax frames at rate 1 exceed the range once converted
// to milliseconds, while kMax - 1 pending plus 2 new ones exceeds it in the sum. Both must stop at
// kMax rather than wrap to a small number.
INSTANTIATE_TEST_SUITE_P(
    Table, TelemetryAdd,
    ::testing::Values(AddCase{"HalvesOfAMillisecondAt48000", 48000, {{24, 0}, {24, 0}}, 1, 0, 0},
                      AddCase{"HalfAMillisecondIsKeptForLater", 48000, {{24, 0}}, 0, 24000, 0},
                      AddCase{"OneSecondAt44100", 44100, {{44100, 0}}, 1000, 0, 0},
                      AddCase{"GapsAddUp", 48000, {{0, 2}, {0, 3}}, 0, 0, 5},
                      AddCase{"RateZeroCountsAsOne", 0, {{3, 0}}, 3000, 0, 0},
                      AddCase{"MillisecondsSaturate", 1, {{kMax, 0}}, kMax, 0, 0},
                      AddCase{"PendingMillisecondsSaturate", 1000, {{2, 0}}, kMax, 0, 0, kMax - 1},
                      AddCase{"GapsSaturate", 48000, {{0, 5}}, 0, 0, kMax, 0, kMax - 2}),
    [](const ::testing::TestParamInfo<AddCase>& i) { return std::string(i.param.name); });

// Writes the pending amounts directly instead of through add, so the cases don't depend on the
// frame conversion.
TelemetryState state_with(std::optional<std::pair<bool, std::uint32_t>> sent, bool enabled,
                          std::uint32_t delay, std::uint64_t mute_ms, std::uint64_t gaps) {
  TelemetryState s;
  s.sample_rate = 48000;
  s.sent_video_sync = sent;
  s.set_video(enabled, delay);
  s.pending_mute_ms = mute_ms;
  s.pending_gaps = gaps;
  return s;
}

struct MessageCase {
  const char* name;
  TelemetryState state;
  std::optional<TelemetryMessage> expected;
};

void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << c.name;
}

class TelemetryDue : public ::testing::TestWithParam<MessageCase> {};

TEST_P(TelemetryDue, OnlyWhenSomethingChangedSinceTheLastMessage) {
  EXPECT_EQ(GetParam().state.message(), GetParam().expected);
}

// With nothing pending, a difference in either half of the video pair is enough to make a message
// due. It carries the current values, so switching sync off still reports the delay of 2500.
INSTANTIATE_TEST_SUITE_P(
    Table, TelemetryDue,
    ::testing::Values(MessageCase{"NothingChanged",
                                  state_with(std::pair{true, 2500u}, true, 2500, 0, 0),
                                  std::nullopt},
                      MessageCase{"NothingEverSent", state_with(std::nullopt, false, 0, 0, 0),
                                  TelemetryMessage{0, 0, false, 0}},
                      MessageCase{"OnlyTheVideoDelay",
                                  state_with(std::pair{true, 2500u}, true, 3000, 0, 0),
                                  TelemetryMessage{0, 0, true, 3000}},
                      MessageCase{"OnlyVideoSyncSwitchedOff",
                                  state_with(std::pair{true, 2500u}, false, 2500, 0, 0),
                                  TelemetryMessage{0, 0, false, 2500}},
                      MessageCase{"FadedAudio", state_with(std::pair{false, 0u}, false, 0, 12, 0),
                                  TelemetryMessage{12, 0, false, 0}},
                      MessageCase{"Gaps", state_with(std::pair{false, 0u}, false, 0, 0, 1),
                                  TelemetryMessage{0, 1, false, 0}}),
    [](const ::testing::TestParamInfo<MessageCase>& i) { return std::string(i.param.name); });

TEST(TelemetryState, ASentMessageTakesOffItsAmountsAndRecordsItsVideoValues) {
  auto state = state_with(std::nullopt, true, 2500, 10, 3);
  // Taken before the state changes below, so it holds 10 ms, 3 gaps and a delay of 2500.
  auto message = state.message();
  ASSERT_TRUE(message);
  // More arrived while the message was on its way.
  state.pending_mute_ms += 5;
  state.pending_gaps += 1;
  state.set_video(true, 3000);
  // Subtracts what the message carried instead of clearing the totals: 15 - 10 leaves 5 ms and 4 -
  // 3 leaves 1 gap. Clearing would lose what arrived in between.
  state.mark_sent(*message);
  EXPECT_EQ(state.pending_mute_ms, 5u);
  EXPECT_EQ(state.pending_gaps, 1u);
  // The recorded delay is the message's 2500, not the current 3000; otherwise the newer delay
  // would never count as a change.
  EXPECT_EQ(state.sent_video_sync, (std::pair{true, 2500u}));
  EXPECT_EQ(state.message(), (TelemetryMessage{5, 1, true, 3000}));

  // Never below 0, whatever was sent.
  state.mark_sent(TelemetryMessage{100, 100, true, 3000});
  EXPECT_EQ(state.pending_mute_ms, 0u);
  EXPECT_EQ(state.pending_gaps, 0u);
  // Both conditions for silence now hold: no amounts are pending, and the recorded video pair
  // equals the current one.
  EXPECT_FALSE(state.message());
}

}  // namespace
}  // namespace hushmark::client
