// The built module censoring a real OBS source against the loopback service: the flagged words
// are beeped or muted at exactly the frames the service's times name, the hold fades unchecked
// audio while the service stops confirming what it heard, and a connection cut mid-stream is
// recovered from, with the words of the new connection censored too.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/obs/module_fixture.hpp"
#include "tests/obs/module_log.hpp"
#include "tests/obs/obs_host.hpp"

namespace hushmark::testing {
namespace {

constexpr std::uint64_t frames_of(double seconds) {
  return static_cast<std::uint64_t>(seconds * kObsRate);
}

struct ModeCase {
  std::string name;
  std::string censor_mode;
};
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name;
}

class CensorModes : public ModuleTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CensorModes, FlaggedWordsAreCensoredAtExactlyTheirFrames) {
  constexpr double kDelay = 4.0;
  const std::uint64_t delay = frames_of(kDelay);
  // Times on the first connection's stream, which starts with the first input sample.
  const std::vector<StreamWord> words{{"darn", stream_time(1.0), stream_time(1.4), true},
                                      {"fine", stream_time(1.8), stream_time(2.0), false},
                                      {"heck", stream_time(2.4), stream_time(2.9), true}};
  account().words().flag_words(words);
  auto source = make_source({.delay_secs = kDelay, .censor_mode = GetParam().censor_mode});
  ASSERT_TRUE(source);
  auto live = push_until_live(*source);
  ASSERT_TRUE(live);
  // The first connection replays the audio from the first frame on, so its stream times are
  // the input's: it must have begun within the delay.
  ASSERT_LT(live->input_frames, delay - frames_of(1.0));

  const FrameSpan first = censored_span(words[0]);
  const FrameSpan second = censored_span(words[2]);
  // Until the service has heard past the last word, in real time; the delay's rest at once.
  source->push_in_real_time(frames_of(3.6) - std::min(frames_of(3.6), source->input_frames()));
  while (source->input_frames() < second.end + delay + frames_of(0.5)) source->push(480);

  ASSERT_EQ(account().words().streams().size(), 1u);
  const auto sent = account().words().streams()[0].words_sent;
  ASSERT_EQ(sent.size(), 3u);

  const bool mute = GetParam().censor_mode == "mute";
  // The beep's phase follows the frame numbering of the input, which leaves `delay` later.
  auto censored = [&](std::uint64_t p, std::size_t) { return mute ? 0.0f : beep_at(p - delay); };
  // The delay: silence first, then the input.
  EXPECT_EQ(compare_with_delayed_input(*source, delay, 0, delay + first.start), "");
  // Each flagged word: untouched up to its first frame, fully censored between its edges, and
  // untouched again from its end on; the word not flagged passes.
  EXPECT_EQ(compare_with(*source, delay + first.start + kRamp, delay + first.end - kRamp,
                         [&](std::uint64_t p, std::size_t c) { return censored(p, c); }),
            "");
  EXPECT_NE(source->output()[0][delay + first.start], source->signal()(first.start, 0));
  EXPECT_EQ(compare_with_delayed_input(*source, delay, delay + first.end, delay + second.start),
            "");
  EXPECT_EQ(compare_with(*source, delay + second.start + kRamp, delay + second.end - kRamp,
                         [&](std::uint64_t p, std::size_t c) { return censored(p, c); }),
            "");
  EXPECT_NE(source->output()[0][delay + second.end - 1], source->signal()(second.end - 1, 0));
  EXPECT_EQ(compare_with_delayed_input(*source, delay, delay + second.end, source->input_frames()),
            "");
}

INSTANTIATE_TEST_SUITE_P(Modes, CensorModes,
                         ::testing::Values(ModeCase{"Beep", "beep"}, ModeCase{"Mute", "mute"}),
                         [](const ::testing::TestParamInfo<ModeCase>& param) {
                           return param.param.name;
                         });

class ModuleCensor : public ModuleTest {};

TEST_F(ModuleCensor, TheHoldFadesAudioTheServiceHasNotConfirmed) {
  constexpr double kDelay = 4.0;
  const std::uint64_t delay = frames_of(kDelay);
  auto source = make_source({.delay_secs = kDelay, .unchecked = "mute"});
  ASSERT_TRUE(source);
  auto live = push_until_live(*source);
  ASSERT_TRUE(live);
  ASSERT_LT(live->input_frames, delay - frames_of(1.0));
  source->push_in_real_time(frames_of(1.5));

  // The service goes on listening but stops saying how far it has heard, for longer than the
  // delay.
  account().words().set_confirming(false);
  const auto streams = account().words().streams();
  ASSERT_EQ(streams.size(), 1u);
  ASSERT_TRUE(streams[0].last_progress_sec);
  const std::uint64_t hold = stream_frame(*streams[0].last_progress_sec - 0.15);
  const std::uint64_t stopped_at = source->input_frames();
  source->push_in_real_time(frames_of(kDelay + 0.5));
  account().words().set_confirming(true);
  const std::uint64_t resumed_at = source->input_frames();
  source->push_in_real_time(frames_of(kDelay + 1.0));

  EXPECT_EQ(account().words().streams().size(), 1u);
  // The hold is a frame of the input; it leaves `delay` later. Confirmed audio passes; from
  // the last confirmed frame on the output is silent until the service confirms again, which
  // it did at `resumed_at`, while the audio after that frame was still in the delay.
  const std::uint64_t faded_from = hold + delay;
  ASSERT_LT(faded_from, resumed_at - frames_of(0.25));
  ASSERT_GT(faded_from, stopped_at);
  EXPECT_EQ(compare_with_delayed_input(*source, delay, 0, faded_from - kRamp), "");
  EXPECT_EQ(compare_with(*source, faded_from, resumed_at - frames_of(0.25),
                         [](std::uint64_t, std::size_t) { return 0.0f; }),
            "");
  EXPECT_EQ(compare_with_delayed_input(*source, delay, resumed_at + frames_of(0.25),
                                       source->input_frames()),
            "");
}

TEST_F(ModuleCensor, AConnectionCutMidStreamIsRecoveredAndItsWordsStillCensored) {
  constexpr double kDelay = 3.0;
  const std::uint64_t delay = frames_of(kDelay);
  account().words().flag_words({});
  account().words().flag_loud_runs(true);
  // Four loud words after the connection is up; the connection is cut after the second.
  const std::vector<std::pair<double, double>> bursts{
      {2.0, 2.4}, {3.0, 3.3}, {5.5, 5.9}, {6.8, 7.1}};
  auto source = make_source({.delay_secs = kDelay}, signal_with_bursts(bursts));
  ASSERT_TRUE(source);
  auto live = push_until_live(*source);
  ASSERT_TRUE(live);
  // Before the first word has left the delay.
  ASSERT_LT(live->input_frames, frames_of(3.0));
  account().words().fault_after_samples(static_cast<std::uint64_t>(3.8 * kStreamRate));
  source->push_in_real_time(frames_of(7.6) - source->input_frames());
  while (source->input_frames() < frames_of(7.6 + kDelay)) source->push(480);

  EXPECT_TRUE(account().words().faulted());
  EXPECT_GE(live_line_count(), 2u) << "live again after the cut";
  ASSERT_GE(account().words().streams().size(), 2u);
  // Every loud word comes out as the beep, the ones heard on the second connection too, whose
  // stream began with the audio replayed from before the cut.
  for (const auto& [from, to] : bursts) {
    const std::uint64_t start = frames_of(from) + delay;
    const std::uint64_t end = frames_of(to) + delay;
    EXPECT_EQ(compare_with(*source, start, end,
                           [&](std::uint64_t p, std::size_t) { return beep_at(p - delay); }),
              "")
        << "the word at " << from << " s";
  }
  // Quiet stretches well away from every word pass unchanged.
  EXPECT_EQ(compare_with_delayed_input(*source, delay, 0, frames_of(1.8) + delay), "");
  EXPECT_EQ(
      compare_with_delayed_input(*source, delay, frames_of(4.0) + delay, frames_of(5.2) + delay),
      "");
}

}  // namespace
}  // namespace hushmark::testing
