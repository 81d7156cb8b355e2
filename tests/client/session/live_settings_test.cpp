// A settings change while live: the hold follows the mute setting and the progress reports,
// a change of what the service was told renews the connection after a pause (undone within it:
// not at all), and the rest takes effect on the running connection.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "client/session/live_settings.hpp"
#include "tests/client/session/live_test_support.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using testing::kT0;
using Kind = HoldUpdate::Kind;

// One row of the hold table: the new mute setting, whether progress is reported, the hold and the
// last reported position before the change, and the update expected from them.
struct HoldCase {
  const char* name;
  bool mute_unchecked;
  bool progress;
  // No value means there is no hold, which differs from a hold at 0: with muting on and no
  // progress yet, none gives Set 0 while 0 gives Keep.
  std::optional<std::uint64_t> hold;
  std::optional<std::uint64_t> last_progress;
  // Compared as a whole, so the position counts for Keep and Lift too; those rows expect 0 there,
  // not the old hold or the last progress.
  HoldUpdate update;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; without it a failure would print the raw bytes of the row.
void PrintTo(const HoldCase& c, std::ostream* out) {
  *out << c.name;
}

class LiveSettingsHold : public ::testing::TestWithParam<HoldCase> {};

// Checks the hold part alone. The time and the 500 ms pause bear on the reconnect deadline, which
// this table leaves unread.
TEST_P(LiveSettingsHold, Table) {
  const HoldCase& c = GetParam();
  SessionConfig next;
  next.mute_unchecked = c.mute_unchecked;
  const auto update =
      decide_live_settings(next, SessionConfig{}, c.progress, c.hold, c.last_progress, kT0, 500ms);
  EXPECT_EQ(update.hold, c.update);
}

// Set or Keep needs both muting and progress reports; with either one off the answer is Lift, even
// when no hold was set. An existing hold wins over the last progress: 90000 with progress at 47760
// stays where it is.
INSTANTIATE_TEST_SUITE_P(
    Holds, LiveSettingsHold,
    ::testing::Values(
        HoldCase{
            "NoneStartsAtTheLastProgress", true, true, std::nullopt, 47760, {Kind::Set, 47760}},
        HoldCase{"NoneStartsAtZeroBeforeProgress",
                 true,
                 true,
                 std::nullopt,
                 std::nullopt,
                 {Kind::Set, 0}},
        HoldCase{"ASetHoldStays", true, true, 90000, 47760, {Kind::Keep, 0}},
        HoldCase{"ASetHoldStaysBeforeProgress", true, true, 0, std::nullopt, {Kind::Keep, 0}},
        HoldCase{"NoMuteLifts", false, true, 90000, 47760, {Kind::Lift, 0}},
        HoldCase{"NoMuteLiftsNone", false, true, std::nullopt, 47760, {Kind::Lift, 0}},
        // Without progress reports nothing could ever move a hold.
        HoldCase{"NoProgressLifts", true, false, 90000, std::nullopt, {Kind::Lift, 0}},
        HoldCase{"NoProgressLiftsNone", true, false, std::nullopt, std::nullopt, {Kind::Lift, 0}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Each update carries position 7, so a Keep or Lift that wrongly used the position would show up
// as 7 in the cell.
TEST(HoldUpdate, AppliesToTheSharedCell) {
  HoldPosition hold;
  hold.store(500);
  HoldUpdate{Kind::Keep, 7}.apply(hold);
  EXPECT_EQ(hold.load(), 500);
  HoldUpdate{Kind::Set, 7}.apply(hold);
  EXPECT_EQ(hold.load(), 7);
  // Lifting stores the kNoHold marker instead of a position, since 0 is itself a valid hold.
  HoldUpdate{Kind::Lift, 7}.apply(hold);
  EXPECT_EQ(hold.load(), HoldPosition::kNoHold);
}

// Fills the four recognition fields with enough content for every row below to make a real
// difference: two custom words to swap, one allowed word to clear or extend. Each call builds a
// new object, so editing one copy leaves the side it is compared with intact.
SessionConfig connection_config() {
  SessionConfig c;
  c.language = "ru";
  c.preset = "forbidden";
  c.custom_words = {"alpha", "beta"};
  c.allowed_words = {"gamma"};
  return c;
}

struct ChangeCase {
  const char* name;
  // A plain function pointer, so the lambdas in the rows must not capture anything. It edits a
  // fresh copy of connection_config().
  void (*change)(SessionConfig&);
  bool reconnects;
};
void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.name;
}

class LiveSettingsReconnect : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(LiveSettingsReconnect, OnlyWhatTheServiceWasToldRenewsTheConnection) {
  SessionConfig next = connection_config();
  GetParam().change(next);
  const auto update =
      decide_live_settings(next, connection_config(), true, 0, std::nullopt, kT0, 500ms);
  // The deadline is the time of the change plus the pause, kT0 + 500 ms, or none when no
  // recognition setting differs.
  EXPECT_EQ(update.reconnect_at,
            GetParam().reconnects
                ? std::optional<std::chrono::steady_clock::time_point>(kT0 + 500ms)
                : std::nullopt);
  // The predicate gets the same pair of configurations, so it and the deadline cannot come to
  // disagree about which fields count.
  EXPECT_EQ(recognition_settings_differ(next, connection_config()), GetParam().reconnects);
}

// Equality is exact: \"RU\" against \"ru\", the same words in another order, and \"gamma \" with a
// trailing space each renew the connection. The mute row flips the value instead of setting it, so
// it is a change whatever the default.
INSTANTIATE_TEST_SUITE_P(
    Changes, LiveSettingsReconnect,
    ::testing::Values(
        ChangeCase{"Nothing", [](SessionConfig&) {}, false},
        ChangeCase{"Language", [](SessionConfig& c) { c.language = "en"; }, true},
        ChangeCase{"LanguageCase", [](SessionConfig& c) { c.language = "RU"; }, true},
        ChangeCase{"Preset", [](SessionConfig& c) { c.preset = "all"; }, true},
        ChangeCase{"CustomWordAdded", [](SessionConfig& c) { c.custom_words.push_back("delta"); },
                   true},
        ChangeCase{"CustomWordsReordered",
                   [](SessionConfig& c) { std::swap(c.custom_words[0], c.custom_words[1]); }, true},
        ChangeCase{"AllowedWordsCleared", [](SessionConfig& c) { c.allowed_words.clear(); }, true},
        ChangeCase{"AllowedWordTrailingSpace", [](SessionConfig& c) { c.allowed_words[0] += " "; },
                   true},
        ChangeCase{"DelayAlone", [](SessionConfig& c) { c.delay = std::chrono::seconds(10); },
                   false},
        ChangeCase{"VideoDelayAlone", [](SessionConfig& c) { c.video_delay_ms = 4000; }, false},
        ChangeCase{"VideoSourceAlone", [](SessionConfig& c) { c.has_video_source = true; }, false},
        ChangeCase{"AlwaysActiveAlone", [](SessionConfig& c) { c.always_active = true; }, false},
        ChangeCase{"MuteAlone", [](SessionConfig& c) { c.mute_unchecked = !c.mute_unchecked; },
                   false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LiveSettings, CarriesTheValuesThatTakeEffectAtOnce) {
  SessionConfig next = connection_config();
  next.delay = 7s;
  next.video_delay_ms = 2500;
  next.has_video_source = true;
  const auto update =
      decide_live_settings(next, connection_config(), true, 0, std::nullopt, kT0, 500ms);
  EXPECT_EQ(update.replay_delay, 7s);
  EXPECT_TRUE(update.video_sync_enabled);
  EXPECT_EQ(update.video_sync_delay_ms, 2500u);
}

// The deadline as the loop keeps it in the stream across a series of changes.
TEST(LiveSettings, TheDeadlineFollowsTheLatestChange) {
  AudioStream stream = testing::make_stream(connection_config());
  HoldPosition hold;
  // Decides from the stream and the hold and writes the result back into both, so every call
  // starts from the state the previous one left. The time is passed in, so the test needs no
  // sleeping.
  auto change = [&](SessionConfig next, std::chrono::steady_clock::time_point at) {
    apply_to_connection(decide_live_settings(next, stream, hold, at, 500ms), stream, hold);
  };
  SessionConfig english = connection_config();
  english.language = "en";

  // A change undone within the pause causes no reconnect.
  change(english, kT0);
  EXPECT_EQ(stream.reconnect_at(), kT0 + 500ms);
  // Returning to the settings the stream began with has to clear the pending deadline, not merely
  // leave it unmoved at kT0 + 500 ms.
  change(connection_config(), kT0 + 300ms);
  EXPECT_EQ(stream.reconnect_at(), std::nullopt);
  EXPECT_FALSE(reconnect_due(stream, kT0 + 10s));

  // Two changes 0.3 s apart reconnect 0.5 s after the second.
  change(english, kT0 + 1s);
  SessionConfig preset = english;
  preset.preset = "all";
  change(preset, kT0 + 1300ms);
  // 1300 ms + 500 ms = 1800 ms: the second change replaces the earlier deadline of 1500 ms.
  EXPECT_EQ(stream.reconnect_at(), kT0 + 1800ms);
  // The deadline itself counts as due; one nanosecond before it does not.
  EXPECT_FALSE(reconnect_due(stream, kT0 + 1800ms - 1ns));
  EXPECT_TRUE(reconnect_due(stream, kT0 + 1800ms));

  // A change of something else meanwhile still finds the recognition settings changed, so it
  // too sets the deadline anew from its own time.
  SessionConfig delay = preset;
  delay.delay = 9s;
  change(delay, kT0 + 1500ms);
  // 1500 ms + 500 ms = 2000 ms. Only the delay differs from the previous change, so the comparison
  // must be with what the connection was opened with, not with the latest settings.
  EXPECT_EQ(stream.reconnect_at(), kT0 + 2000ms);
}

// A progress report while the hold is none records its position; turning muting on later
// starts the hold there.
TEST(LiveSettings, MutingStartsTheHoldAtTheRecordedProgress) {
  SessionConfig config = connection_config();
  config.mute_unchecked = false;
  AudioStream stream = testing::make_stream(config, true, 80, 48000);
  testing::take_audio(stream, 0, 1600);
  HoldPosition hold;  // none
  const auto confirmed = stream.confirm_progress(1.15);
  // Raising a hold that is none must leave it none; otherwise a progress report would start
  // holding audio back while muting is off.
  hold.raise_to(*confirmed);
  ASSERT_EQ(hold.load(), HoldPosition::kNoHold);
  SessionConfig muting = config;
  muting.mute_unchecked = true;
  // The hold is none and cannot supply a position, so the start has to come from the progress the
  // stream recorded.
  apply_to_connection(decide_live_settings(muting, stream, hold, kT0, 500ms), stream, hold);
  EXPECT_EQ(hold.load(), 47760);
  EXPECT_EQ(stream.reconnect_at(), std::nullopt);
}

}  // namespace
}  // namespace hushmark::client
