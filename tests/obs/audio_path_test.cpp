// The audio path inside a real libobs: buffers pushed through an audio source, filtered by
// filter_audio, and recorded from the source's audio capture callback.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <numeric>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/censor_tone.hpp"
#include "src/filter/audio/filter_audio.hpp"
#include "tests/obs/audio_harness.hpp"
#include "tests/obs/obs_host.hpp"
#include "tests/support/capture_log.hpp"

namespace hushmark::obs {
namespace {

using testing::AudioFilterHarness;
using testing::AudioFilterOptions;
using testing::input_sample;

constexpr std::uint64_t kDelay = 120000;  // 2.5 s at 48 kHz
constexpr std::uint64_t kRamp = 240;      // 5 ms at 48 kHz

// The beep: a 1 kHz sine at the output position, at the censor's amplitude.
constexpr double kBeepPhaseStep = 6283.185307179586 / 48000.0;  // 2 pi 1000 Hz / 48 kHz

float beep_at(std::uint64_t position) {
  return static_cast<float>(std::sin(static_cast<double>(position) * kBeepPhaseStep) *
                            dsp::kBeepAmplitude);
}

// Output frame i carries input frame i - shift (silence before it), on every channel.
::testing::AssertionResult delayed_input(const AudioFilterHarness& h, std::uint64_t from,
                                         std::uint64_t to, std::uint64_t shift) {
  for (std::size_t c = 0; c < h.output().size(); ++c) {
    for (std::uint64_t i = from; i < to; ++i) {
      const float want = i < shift ? 0.0f : input_sample(i - shift, c);
      if (h.output()[c][i] != want)
        return ::testing::AssertionFailure()
               << "channel " << c << " frame " << i << ": " << h.output()[c][i] << " != " << want;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult silent(const AudioFilterHarness& h, std::uint64_t from,
                                  std::uint64_t to) {
  for (std::size_t c = 0; c < h.output().size(); ++c)
    for (std::uint64_t i = from; i < to; ++i)
      if (h.output()[c][i] != 0.0f)
        return ::testing::AssertionFailure()
               << "channel " << c << " frame " << i << " is " << h.output()[c][i];
  return ::testing::AssertionSuccess();
}

std::uint64_t sample_count(const std::vector<client::AudioChunk>& chunks) {
  return std::accumulate(chunks.begin(), chunks.end(), std::uint64_t{0},
                         [](std::uint64_t n, const auto& c) { return n + c.samples.size(); });
}

TEST(AudioPath, TheFirstDelayOfOutputIsSilenceThenTheInputFollowsFrameByFrame) {
  AudioFilterHarness h;
  h.push(200 * 1024);
  ASSERT_EQ(h.output().size(), 2u);
  ASSERT_EQ(h.output()[0].size(), 200u * 1024);
  EXPECT_TRUE(silent(h, 0, kDelay));
  EXPECT_TRUE(delayed_input(h, 0, 200 * 1024, kDelay));
  EXPECT_EQ(h.path().audio.censor->position(), 200u * 1024);

  // The session got one gapless 16 kHz stream from position 0.
  const auto chunks = h.drain_chunks();
  ASSERT_FALSE(chunks.empty());
  std::uint64_t next = 0;
  for (const auto& chunk : chunks) {
    EXPECT_EQ(chunk.position, next);
    next += chunk.samples.size();
  }
  EXPECT_EQ(next, h.path().audio.resampler.produced());
  EXPECT_EQ(next, (200u * 1024 / 480) * 160);  // 160 samples for every whole 10 ms chunk
  EXPECT_EQ(h.session().gap_count->load(), 0u);
  EXPECT_EQ(h.session().faded_frames->load(), 0u);
}

TEST(AudioPath, TheParentIsNotedOnTheFirstBuffer) {
  AudioFilterHarness h;
  EXPECT_FALSE(h.path().parent->parent_captured());
  EXPECT_EQ(parent_source(*h.path().parent), nullptr);
  h.push(1024);
  ASSERT_TRUE(h.path().parent->parent_captured());
  SourceRef parent = parent_source(*h.path().parent);
  EXPECT_EQ(parent.get(), h.source());
}

TEST(AudioPath, TheParentSlotGivesNothingOnceTheParentIsGone) {
  SharedParentSlot slot;
  {
    AudioFilterHarness h;
    h.push(1024);
    slot = h.path().parent;
    ASSERT_NE(parent_source(*slot), nullptr);
  }
  // Released sources are destroyed on libobs's task thread; wait for it.
  obs_queue_task(
      OBS_TASK_DESTROY, [](void*) {}, nullptr, true);
  EXPECT_TRUE(slot->parent_captured());
  EXPECT_EQ(parent_source(*slot), nullptr);
}

class CensorMode : public ::testing::TestWithParam<bool> {};

TEST_P(CensorMode, ASpanIsCensoredAtItsOutputFramesWithSoftEdges) {
  const bool mute = GetParam();
  AudioFilterHarness h({.config = {kDelay, 48000, mute}});
  const client::CensorSpan span{130000, 140000};
  ASSERT_TRUE(h.session().spans.try_send(span));
  h.push(270 * 1024);
  // Frame numbers are input frames; they leave the filter one delay later.
  const std::uint64_t out_start = span.start + kDelay, out_end = span.end + kDelay;
  EXPECT_TRUE(delayed_input(h, 0, out_start, kDelay));
  EXPECT_TRUE(delayed_input(h, out_end, 270 * 1024, kDelay));
  for (std::size_t c = 0; c < 2; ++c) {
    const auto& out = h.output()[c];
    for (std::uint64_t i = out_start + kRamp; i < out_end - kRamp; ++i) {
      const float want = mute ? 0.0f : beep_at(i - kDelay);
      ASSERT_EQ(out[i], want) << "channel " << c << " frame " << i;
    }
    // The edges mix input and censor, never jumping straight to either.
    for (std::uint64_t i : {out_start, out_start + kRamp / 2, out_end - 1}) {
      const float input = input_sample(i - kDelay, c);
      EXPECT_NE(out[i], input) << i;
      EXPECT_NE(out[i], mute ? 0.0f : beep_at(i - kDelay)) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AudioPath, CensorMode, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "Mute" : "Beep");
                         });

TEST(AudioPath, TheHoldFadesOutAudioAtAndBeyondItAndCountsTheFadedFrames) {
  AudioFilterHarness h;
  const std::uint64_t hold = 150000;
  h.session().hold->store(static_cast<std::int64_t>(hold));
  const std::uint64_t total = 300 * 1024;
  h.push(total);
  const std::uint64_t out_hold = hold + kDelay;
  EXPECT_TRUE(delayed_input(h, 0, out_hold - kRamp, kDelay));
  EXPECT_TRUE(silent(h, out_hold, total));
  for (std::size_t c = 0; c < 2; ++c) {
    const float first = h.output()[c][out_hold - kRamp];
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, input_sample(hold - kRamp, c));
  }
  // Every output position from 240 frames before the hold on counts once.
  EXPECT_EQ(h.session().faded_frames->load(), (total - kDelay) - (hold - kRamp));

  // With the hold lifted the audio comes back, climbing in one ramp.
  h.session().hold->store(client::HoldPosition::kNoHold);
  h.push(10 * 1024);
  const auto& out = h.output()[0];
  EXPECT_GT(out[total + kRamp - 1], 0.0f);
  EXPECT_TRUE(delayed_input(h, total + kRamp, total + 10 * 1024, kDelay));
}

TEST(AudioPath, AHoldAtZeroFadesEveryFrameFromTheStart) {
  AudioFilterHarness h;
  h.session().hold->store(0);
  h.push(kDelay + 20 * 1024);
  // The gain starts at 1 and falls over one ramp from the first frame out of the delay.
  EXPECT_GT(h.output()[0][kDelay], 0.0f);
  EXPECT_TRUE(silent(h, kDelay + kRamp, h.input_frames()));
  EXPECT_EQ(h.session().faded_frames->load(), h.input_frames() - kDelay);
}

TEST(AudioPath, ATimestampGapOfMoreThanAQuarterSecondRebuildsTheEngine) {
  AudioFilterHarness h;
  h.push(50 * 480, 480);
  // Exactly 250 ms off, in either direction, is no gap.
  h.push_one(480, 250'000'000);
  h.push_one(480, -250'000'000);
  EXPECT_EQ(h.session().gap_count->load(), 0u);
  EXPECT_TRUE(delayed_input(h, 0, h.input_frames(), kDelay));

  // A span already scheduled when the gap comes is dropped with the buffered audio.
  const std::uint64_t scheduled_at = h.input_frames();
  ASSERT_TRUE(h.session().spans.try_send({scheduled_at + 2000, scheduled_at + 6000}));
  h.push_one(480, 0);
  ASSERT_EQ(h.path().audio.censor->schedule().intervals().size(), 1u);
  const std::uint64_t before = h.input_frames();
  h.push_one(480, 250'000'001);
  EXPECT_TRUE(h.path().audio.censor->schedule().intervals().empty());
  EXPECT_EQ(h.session().gap_count->load(), 1u);
  h.push(kDelay + 20 * 480, 480);
  // The numbering goes on: the new engine's output starts one delay of silence at `before`.
  EXPECT_EQ(h.path().audio.censor->position(), h.input_frames());
  EXPECT_TRUE(silent(h, before, before + kDelay));
  EXPECT_TRUE(delayed_input(h, before + kDelay, h.input_frames(), kDelay));

  h.push_one(480, -250'000'001);
  EXPECT_EQ(h.session().gap_count->load(), 2u);
}

TEST(AudioPath, MutedAudioIsSilencedAndStillStreamedForOneDelay) {
  AudioFilterHarness h;
  h.push(50 * 1024);
  h.drain_chunks();
  obs_source_set_muted(h.source(), true);
  const std::uint64_t muted_from = h.input_frames();
  h.push(200 * 1024);
  // Muting silences the audio as it enters: what was buffered before still plays out.
  EXPECT_TRUE(delayed_input(h, 0, muted_from + kDelay, kDelay));
  EXPECT_TRUE(silent(h, muted_from + kDelay, h.input_frames()));
  // 120000 frames after the mute, in whole buffers: 118 of them; then nothing.
  const auto during = h.drain_chunks();
  EXPECT_EQ(during.size(), 118u);
  // Silence, once the converter's tail of the unmuted audio has passed.
  for (std::int16_t s : during.back().samples) EXPECT_EQ(s, 0);

  // Unmuted, the session gets audio at once, at positions that kept counting the muted time.
  const std::uint64_t produced = h.path().audio.resampler.produced();
  obs_source_set_muted(h.source(), false);
  h.push(1024);
  const auto after = h.drain_chunks();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].position, produced);
  EXPECT_GT(after[0].position, during.back().position + during.back().samples.size());
}

TEST(AudioPath, ATimestampGapWhileMutedStopsTheSilenceToTheSessionAtOnce) {
  AudioFilterHarness h;
  h.push(10 * 1024);
  h.drain_chunks();
  obs_source_set_muted(h.source(), true);
  h.push(10 * 1024);
  ASSERT_EQ(h.drain_chunks().size(), 10u);  // well within one delay of the mute
  h.push_one(1024, 400'000'000);
  h.push(20 * 1024);
  EXPECT_TRUE(h.drain_chunks().empty());
  EXPECT_EQ(h.session().gap_count->load(), 1u);

  obs_source_set_muted(h.source(), false);
  h.push(1024);
  EXPECT_EQ(h.drain_chunks().size(), 1u);
}

TEST(AudioPath, AParentMutedFromTheStartSendsNothingUntilUnmuted) {
  AudioFilterHarness h;
  obs_source_set_muted(h.source(), true);
  h.push(20 * 1024);
  EXPECT_TRUE(h.drain_chunks().empty());
  EXPECT_GT(h.path().audio.resampler.produced(), 0u);
  obs_source_set_muted(h.source(), false);
  h.push(1024);
  EXPECT_EQ(h.drain_chunks().size(), 1u);
}

TEST(AudioPath, AShorterDelayWhileMutedAlsoShortensTheSilenceStillToBeSent) {
  AudioFilterHarness h;
  h.push(10 * 1024);
  obs_source_set_muted(h.source(), true);
  h.push(10 * 1024);
  h.drain_chunks();
  ASSERT_TRUE(h.configs().try_send(AudioConfig{48000, 48000, false}));
  h.push(200 * 1024);
  EXPECT_EQ(h.drain_chunks().size(), 47u);  // ceil(48000 / 1024)
  EXPECT_EQ(h.path().audio.censor->delay(), 48000u);
  EXPECT_EQ(h.path().audio.config, (AudioConfig{48000, 48000, false}));
}

TEST(AudioPath, SettingsChangeTheEngineWithoutARebuild) {
  AudioFilterHarness h;
  h.push(150 * 1024);
  const std::uint64_t changed_at = h.input_frames();
  ASSERT_TRUE(h.configs().try_send(AudioConfig{kDelay + 4800, 48000, true}));
  h.push(10 * 1024);
  EXPECT_TRUE(h.path().audio.censor->mute);
  EXPECT_EQ(h.path().audio.censor->position(), h.input_frames());
  // Growing the delay by 4800 frames plays 4800 frames of silence, then the input goes on.
  EXPECT_TRUE(delayed_input(h, 0, changed_at, kDelay));
  EXPECT_TRUE(silent(h, changed_at, changed_at + 4800));
  EXPECT_TRUE(delayed_input(h, changed_at + 4800, h.input_frames(), kDelay + 4800));
}

TEST(AudioPath, AChangeFromTwoToSixChannelsRebuildsTheEngineOnceKeepingTheNumbering) {
  AudioFilterHarness h;
  h.push(100 * 480, 480);
  const std::uint64_t before = h.input_frames();
  EXPECT_EQ(h.path().audio.censor->delay_line().channels(), 2u);

  // OBS hands a filter buffers in its own speaker layout, which changes only when OBS resets
  // its audio; resetting it under a live source races libobs's own audio thread. So the 5.1
  // buffers go straight to this real filter's callback, as OBS would hand them after a reset.
  constexpr std::size_t kSix = 6;
  constexpr std::uint32_t kFrames = 1024;
  std::vector<std::vector<float>> planes(kSix, std::vector<float>(kFrames));
  std::vector<std::vector<float>> out(kSix);
  std::uint64_t frame = before;
  std::uint64_t timestamp = *h.path().audio.expected_ts;
  while (frame < before + kDelay + 10 * kFrames) {
    obs_audio_data audio{};
    for (std::size_t c = 0; c < kSix; ++c) {
      for (std::uint32_t i = 0; i < kFrames; ++i) planes[c][i] = input_sample(frame + i, c);
      audio.data[c] = reinterpret_cast<std::uint8_t*>(planes[c].data());
    }
    audio.frames = kFrames;
    audio.timestamp = timestamp;
    ASSERT_EQ(filter_audio(&h.path(), &audio), &audio);
    for (std::size_t c = 0; c < kSix; ++c)
      out[c].insert(out[c].end(), planes[c].begin(), planes[c].end());
    frame += kFrames;
    timestamp += std::uint64_t{kFrames} * 1'000'000'000 / 48000;
  }

  EXPECT_EQ(h.path().audio.censor->delay_line().channels(), kSix);
  EXPECT_EQ(h.path().audio.censor->position(), frame);
  // One rebuild: exactly one delay of silence, then every channel's input frame for frame.
  for (std::size_t c = 0; c < kSix; ++c) {
    for (std::uint64_t k = 0; k < out[c].size(); ++k) {
      const float want = k < kDelay ? 0.0f : input_sample(before + k - kDelay, c);
      ASSERT_EQ(out[c][k], want) << "channel " << c << " frame " << before + k;
    }
  }
  EXPECT_EQ(h.session().gap_count->load(), 0u);
}

TEST(AudioPath, AFullAudioChannelDropsChunksSilentlyWhileCensoringGoesOn) {
  hushmark::testing::CaptureLog capture;
  AudioFilterHarness h({.chunk_capacity = 8});
  ASSERT_TRUE(h.session().spans.try_send({1000, 3000}));
  h.session().hold->store(200000);
  h.push(340 * 1024);
  const auto kept = h.drain_chunks();
  ASSERT_EQ(kept.size(), 8u);
  EXPECT_EQ(kept.front().position, 0u);
  EXPECT_TRUE(capture.records().empty());
  // Censoring went on: the span was beeped and the hold faded.
  EXPECT_EQ(h.output()[0][kDelay + 2000], beep_at(2000));
  EXPECT_TRUE(silent(h, 200000 + kDelay, h.input_frames()));
  EXPECT_GT(h.session().faded_frames->load(), 0u);

  // With room again, chunks flow, after a hole in the positions.
  h.push(1024);
  const auto later = h.drain_chunks();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_GT(later[0].position, kept.back().position + kept.back().samples.size());
  EXPECT_EQ(later[0].position + later[0].samples.size(), h.path().audio.resampler.produced());
}

TEST(AudioPath, TheBellRingsForEveryChunkOrOnlyFromTheSessionsThreshold) {
  AudioFilterHarness h;
  auto& ends = h.session();
  std::vector<client::AudioChunk> chunks;
  // One buffer: whether it rang, with every chunk it made kept in order.
  const auto push_one = [&] {
    h.push(1024);
    const bool rung = ends.chunk_bell->take();
    while (auto chunk = ends.chunks.try_receive()) chunks.push_back(std::move(*chunk));
    return rung;
  };
  // At first (threshold 0) every chunk rings.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(push_one()) << "buffer " << i;

  // From a threshold on, only the chunk that reaches it rings; the ones before wait unrung.
  for (const std::uint64_t ahead : {1u, 1000u, 1280u, 2000u}) {
    const std::uint64_t threshold = h.path().audio.resampler.produced() + ahead;
    ends.bell_threshold->ring_from(threshold);
    for (;;) {
      const bool rung = push_one();
      const std::uint64_t end = chunks.back().position + chunks.back().samples.size();
      ASSERT_EQ(rung, end >= threshold) << "ahead " << ahead << ", chunk ending at " << end;
      if (rung) break;
    }
  }
  ends.bell_threshold->ring_always();
  EXPECT_TRUE(push_one());

  // Nothing was held back or lost: the chunks run on without a hole.
  for (std::size_t i = 1; i < chunks.size(); ++i)
    ASSERT_EQ(chunks[i].position, chunks[i - 1].position + chunks[i - 1].samples.size());
  EXPECT_EQ(chunks.back().position + chunks.back().samples.size(),
            h.path().audio.resampler.produced());
}

TEST(AudioPath, AFailingResamplerIsLoggedOnceAndStopsTheStreamWhileCensoringGoesOn) {
  hushmark::testing::CaptureLog capture;
  AudioFilterHarness h;
  // The real resampler, handed a second plane one frame short from the 11th buffer on: the
  // refusal a broken converter would give, which OBS's own buffers never provoke.
  int calls = 0;
  h.path().audio.resample = [&calls](dsp::Resampler& resampler,
                                     std::span<const std::span<const float>> planes,
                                     std::vector<std::int16_t>& out) {
    if (++calls <= 10) return resampler.process(planes, out);
    const std::array<std::span<const float>, 2> uneven{planes[0],
                                                       planes[1].first(planes[1].size() - 1)};
    return resampler.process(uneven, out);
  };
  h.push(10 * 1024);
  ASSERT_EQ(h.drain_chunks().size(), 10u);
  const std::uint64_t produced = h.path().audio.resampler.produced();
  ASSERT_TRUE(h.session().spans.try_send({20000, 22000}));
  h.push(150 * 1024);

  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, log::Level::Error);
  EXPECT_EQ(records[0].target, "obs_hushmark::filter::audio");
  EXPECT_EQ(records[0].message,
            "resampler stopped: resampler buffer: channel 1 holds 1023 frames, channel 0 holds "
            "1024");
  // Stopped for good: never asked again, nothing more to the session, positions frozen.
  EXPECT_EQ(calls, 11);
  EXPECT_TRUE(h.path().audio.resampler_stopped);
  EXPECT_TRUE(h.drain_chunks().empty());
  EXPECT_EQ(h.path().audio.resampler.produced(), produced);
  // Censoring went on: the span was beeped, and the rest is the input one delay late.
  EXPECT_TRUE(delayed_input(h, 0, kDelay + 20000, kDelay));
  EXPECT_EQ(h.output()[1][kDelay + 21000], beep_at(21000));
  EXPECT_TRUE(delayed_input(h, kDelay + 23000, h.input_frames(), kDelay));
}

TEST(AudioPath, AnExceptionInTheCallbackReturnsTheBufferAsItCameAndLeavesTheLockUsable) {
  hushmark::testing::CaptureLog capture;
  AudioFilterHarness h;
  h.push(10 * 1024);
  bool thrown = false;
  h.path().audio.resample = [&thrown](dsp::Resampler& resampler,
                                      std::span<const std::span<const float>> planes,
                                      std::vector<std::int16_t>& out) {
    if (!std::exchange(thrown, true)) throw std::runtime_error("converter state lost");
    return resampler.process(planes, out);
  };
  const std::uint64_t at = h.input_frames();
  const std::uint64_t position = h.path().audio.censor->position();
  h.push_one(1024, 0);

  ASSERT_TRUE(thrown);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, log::Level::Error);
  EXPECT_EQ(records[0].target, "obs_hushmark::filter");
  EXPECT_EQ(records[0].message, "internal error in a filter callback");
  // OBS got the buffer back as it came in: not delayed, not silenced.
  for (std::size_t c = 0; c < 2; ++c)
    for (std::uint64_t i = at; i < at + 1024; ++i)
      ASSERT_EQ(h.output()[c][i], input_sample(i, c)) << "channel " << c << " frame " << i;
  EXPECT_EQ(h.path().audio.censor->position(), position);
  ASSERT_TRUE(h.path().audio_lock.try_lock());
  h.path().audio_lock.unlock();

  // The next buffers are delayed and censored again, the engine counting on from where it was:
  // the lost buffer never entered it.
  ASSERT_TRUE(h.session().spans.try_send({position + 30000, position + 32000}));
  h.push(kDelay + 40 * 1024);
  EXPECT_EQ(h.path().audio.censor->position(), h.input_frames() - 1024);
  EXPECT_TRUE(delayed_input(h, at + 1024, at + 1024 + kDelay, kDelay + 1024));
  EXPECT_EQ(h.output()[0][kDelay + 1024 + position + 31000], beep_at(position + 31000));
  EXPECT_TRUE(delayed_input(h, at + 1024 + kDelay, kDelay + 1024 + position + 30000, kDelay));
  EXPECT_EQ(capture.records().size(), 1u);
  EXPECT_FALSE(h.drain_chunks().empty());
}

TEST(AudioPath, ThePlanesEndAtTheFirstNullOne) {
  AudioFilterHarness h;
  h.push(10 * 1024);
  const std::uint64_t before = h.input_frames();
  // Two planes, a null one, then one more that must be left alone.
  constexpr std::uint32_t kFrames = 1024;
  constexpr float kUntouched = 0.75f;
  std::vector<std::vector<float>> planes(2, std::vector<float>(kFrames));
  std::vector<float> beyond(kFrames);
  std::vector<std::vector<float>> out(2);
  std::uint64_t frame = before;
  std::uint64_t timestamp = *h.path().audio.expected_ts;
  while (frame < kDelay + 10 * kFrames) {
    obs_audio_data audio{};
    for (std::size_t c = 0; c < 2; ++c) {
      for (std::uint32_t i = 0; i < kFrames; ++i) planes[c][i] = input_sample(frame + i, c);
      audio.data[c] = reinterpret_cast<std::uint8_t*>(planes[c].data());
    }
    std::ranges::fill(beyond, kUntouched);
    audio.data[3] = reinterpret_cast<std::uint8_t*>(beyond.data());
    audio.frames = kFrames;
    audio.timestamp = timestamp;
    ASSERT_EQ(filter_audio(&h.path(), &audio), &audio);
    ASSERT_TRUE(std::ranges::all_of(beyond, [](float v) { return v == kUntouched; }))
        << "frame " << frame;
    for (std::size_t c = 0; c < 2; ++c)
      out[c].insert(out[c].end(), planes[c].begin(), planes[c].end());
    frame += kFrames;
    timestamp += std::uint64_t{kFrames} * 1'000'000'000 / 48000;
  }
  // The same two-plane engine all along: the input comes out one delay late, frame for frame.
  EXPECT_EQ(h.path().audio.censor->delay_line().channels(), 2u);
  EXPECT_EQ(h.path().audio.censor->position(), frame);
  for (std::size_t c = 0; c < 2; ++c) {
    for (std::uint64_t k = 0; k < out[c].size(); ++k) {
      const std::uint64_t at = before + k;
      const float want = at < kDelay ? 0.0f : input_sample(at - kDelay, c);
      ASSERT_EQ(out[c][k], want) << "channel " << c << " frame " << at;
    }
  }
  // The session's stream went on as one mix of the two planes, without a hole.
  std::uint64_t next = 0;
  for (const auto& chunk : h.drain_chunks()) {
    EXPECT_EQ(chunk.position, next);
    next += chunk.samples.size();
  }
  EXPECT_EQ(next, h.path().audio.resampler.produced());
}

TEST(AudioPath, AParentBeingDestroyedIsNotNotedAndTheNextBufferTriesAgain) {
  AudioFilterHarness h;
  bool parent_seen = false;
  bool ref_refused = false;
  bool captured_during = true;
  std::vector<float> left(1024, 0.25f), right(1024, -0.25f);
  // A buffer reaching the filter while its parent is being destroyed, as OBS's audio thread can
  // hand one over while another thread releases the source.
  h.replace_source([&](obs_source_t* dying) {
    parent_seen = obs_filter_get_parent(h.filter()) == dying;
    ref_refused = SourceRef(obs_source_get_ref(dying)) == nullptr;
    obs_audio_data audio{};
    audio.data[0] = reinterpret_cast<std::uint8_t*>(left.data());
    audio.data[1] = reinterpret_cast<std::uint8_t*>(right.data());
    audio.frames = 1024;
    audio.timestamp = 1'000'000'000 - 1024ull * 1'000'000'000 / 48000;
    EXPECT_EQ(filter_audio(&h.path(), &audio), &audio);
    captured_during = h.path().parent->parent_captured();
  });
  ASSERT_TRUE(parent_seen);
  ASSERT_TRUE(ref_refused);
  EXPECT_FALSE(captured_during);
  EXPECT_EQ(parent_source(*h.path().parent), nullptr);
  // The buffer itself was filtered all the same: it entered the engine's delay.
  EXPECT_EQ(h.path().audio.censor->position(), 1024u);
  EXPECT_TRUE(std::ranges::all_of(left, [](float v) { return v == 0.0f; }));

  h.push(1024);
  ASSERT_TRUE(h.path().parent->parent_captured());
  SourceRef parent = parent_source(*h.path().parent);
  EXPECT_EQ(parent.get(), h.source());
}

TEST(AudioPath, ABufferWithoutAudioPassesUntouched) {
  AudioFilterHarness h;
  h.push(4 * 1024);
  const std::uint64_t position = h.path().audio.censor->position();
  const auto expected = h.path().audio.expected_ts;

  float left[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  obs_audio_data empty{};
  empty.data[0] = reinterpret_cast<std::uint8_t*>(left);
  empty.frames = 0;
  empty.timestamp = 1;
  EXPECT_EQ(filter_audio(&h.path(), &empty), &empty);
  obs_audio_data no_plane{};
  no_plane.frames = 4;
  no_plane.timestamp = 1;
  EXPECT_EQ(filter_audio(&h.path(), &no_plane), &no_plane);
  EXPECT_EQ(filter_audio(&h.path(), nullptr), nullptr);
  EXPECT_EQ(filter_audio(nullptr, &empty), &empty);
  EXPECT_EQ(left[0], 0.5f);
  EXPECT_EQ(h.path().audio.censor->position(), position);
  EXPECT_EQ(h.path().audio.expected_ts, expected);
  EXPECT_EQ(h.session().gap_count->load(), 0u);
}

}  // namespace
}  // namespace hushmark::obs
