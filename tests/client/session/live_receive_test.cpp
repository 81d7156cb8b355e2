// What the live loop makes of each received frame: which frames are read past without counting
// as a sign of life, the recognizer-timeline check on word lists, progress into the hold, the
// quota warning's new plan, and which policy a refusal goes to.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "client/session/live_receive.hpp"
#include "tests/client/session/live_test_support.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using testing::chunk_at;
using testing::kT0;
using testing::make_stream;
using testing::take_audio;

// Builds a text frame with no error set; moving the payload in avoids copying the JSON.
IncomingFrame text(std::string payload) {
  return IncomingFrame{IncomingFrame::Kind::Text, std::move(payload), std::nullopt};
}

// Ends at 1.4 s and is flagged. On a stream with origin 0, latency 80 and rate 48000 it gives one
// span: (1.0 - 0.15) * 16000 - 80 = 13520 -> x3 = 40560, and (1.4 + 0.25) * 16000 - 80 = 26320 ->
// x3 = 78960.
constexpr const char* kWordsText =
    R"({"type":"words","words":[{"text":"a","start_sec":1.0,"end_sec":1.4,"profane":true}]})";
constexpr const char* kProgressText = R"({"type":"progress","heard_sec":1.15})";
constexpr const char* kQuotaText = R"({"type":"quota_warning","remaining_seconds":120})";

// ---- Frames ------------------------------------------------------------------------------

struct MeaningCase {
  // Also becomes the suffix of the generated test's name, so it must be unique within the table
  // and hold only letters, digits and underscores.
  const char* name;
  // nullopt stands for a read that yields no further frame; the table expects it to mean the same
  // as an Ended frame.
  std::optional<IncomingFrame> frame;
  FrameMeaning meaning;
  // False only for the Ignored rows. A lost connection counts as true, like a pong or a message
  // that is acted on.
  bool sign_of_life;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// its type. Without it a failing case would be printed as raw bytes.
void PrintTo(const MeaningCase& c, std::ostream* out) {
  *out << c.name;
}

LiveEvent words_event(std::vector<Word> words) {
  return LiveEvent{LiveEvent::Words{std::move(words)}};
}

class FrameMeaningTable : public ::testing::TestWithParam<MeaningCase> {};

TEST_P(FrameMeaningTable, Table) {
  const FrameMeaning meaning = frame_meaning(GetParam().frame);
  EXPECT_EQ(meaning, GetParam().meaning);
  EXPECT_EQ(meaning.sign_of_life(), GetParam().sign_of_life);
}

// The Binary row carries a payload that would be valid progress as text, which shows that the
// frame kind is checked before any parsing counts. Ended gives Lost with or without an error text,
// so a clean close and a read failure take the same path.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameMeaningTable,
    ::testing::Values(
        MeaningCase{"Words", text(kWordsText),
                    FrameMeaning{FrameMeaning::Event{words_event({Word{"a", 1.0, 1.4, true}})}},
                    true},
        MeaningCase{"Progress", text(kProgressText),
                    FrameMeaning{FrameMeaning::Event{LiveEvent{LiveEvent::Progress{1.15}}}}, true},
        MeaningCase{"QuotaWarning", text(kQuotaText),
                    FrameMeaning{FrameMeaning::Event{LiveEvent{LiveEvent::QuotaWarning{120s}}}},
                    true},
        MeaningCase{"QuotaExceeded", text(R"({"type":"quota_exceeded"})"),
                    FrameMeaning{FrameMeaning::Event{LiveEvent{
                        LiveEvent::Refused{RefusalReason{RefusalReason::QuotaExceeded{}}}}}},
                    true},
        MeaningCase{"EmptyWordList", text(R"({"type":"words","words":[]})"),
                    FrameMeaning{FrameMeaning::Event{words_event({})}}, true},
        // Messages the loop does not act on are no sign of life.
        MeaningCase{"AuthOk", text(R"({"type":"auth_ok","tier":"pro","remaining_seconds":60})"),
                    FrameMeaning{FrameMeaning::Ignored{}}, false},
        MeaningCase{"UnknownType", text(R"({"type":"hello"})"),
                    FrameMeaning{FrameMeaning::Ignored{}}, false},
        MeaningCase{"Unreadable", text(R"({"type":"progress","heard_sec":)"),
                    FrameMeaning{FrameMeaning::Ignored{}}, false},
        MeaningCase{"EmptyText", text(""), FrameMeaning{FrameMeaning::Ignored{}}, false},
        MeaningCase{"Binary",
                    IncomingFrame{IncomingFrame::Kind::Binary, kProgressText, std::nullopt},
                    FrameMeaning{FrameMeaning::Ignored{}}, false},
        MeaningCase{"Pong", IncomingFrame{IncomingFrame::Kind::Pong, "", std::nullopt},
                    FrameMeaning{FrameMeaning::Pong{}}, true},
        MeaningCase{"PongWithPayload", IncomingFrame{IncomingFrame::Kind::Pong, "x", std::nullopt},
                    FrameMeaning{FrameMeaning::Pong{}}, true},
        MeaningCase{"Closed", IncomingFrame{IncomingFrame::Kind::Ended, "", std::nullopt},
                    FrameMeaning{FrameMeaning::Lost{}}, true},
        MeaningCase{"ReadFailure",
                    IncomingFrame{IncomingFrame::Kind::Ended, "", "connection reset"},
                    FrameMeaning{FrameMeaning::Lost{}}, true},
        MeaningCase{"NothingMore", std::nullopt, FrameMeaning{FrameMeaning::Lost{}}, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- Timeline ----------------------------------------------------------------------------

TEST(StreamSeconds, CountsTheAudioTakenIn) {
  // No chunk has been taken yet, so the count must be zero rather than undefined.
  AudioStream stream = make_stream();
  EXPECT_EQ(stream_seconds(stream), 0.0);
  // 16000 samples at 16 kHz make one second. The start at sample 48000 must not count, or the
  // result would be 4.0.
  take_audio(stream, 48000, 16000);
  EXPECT_EQ(stream_seconds(stream), 1.0);
  // A filled hole counts as taken in.
  (void)stream.take_chunk(chunk_at(48000 + 16000 + 8000, 8000));
  // The chunk starts 8000 samples after the end of the last one, so 8000 filled plus 8000 received
  // samples add the second second.
  EXPECT_EQ(stream_seconds(stream), 2.0);
}

TEST(TimelineLost, OnlyStrictlyMoreThanThirtySecondsBehind) {
  // A message is lost when at least one word's end lies more than 30 s behind the seconds taken
  // in. The end decides, not the start: the first row starts 30.5 s behind but ends at 31.0 - 1.0
  // = 30 s, and is kept. No words means nothing can be behind.
  struct Case {
    std::vector<Word> words;
    double seconds;
    bool lost;
  };
  for (const Case& c : {
           Case{{Word{"a", 0.5, 1.0, true}}, 31.0, false},   // exactly 30 s behind
           Case{{Word{"a", 0.5, 0.99, true}}, 31.0, true},   // just below
           Case{{Word{"a", 0.5, 0.99, false}}, 31.0, true},  // flagged or not
           Case{{Word{"a", 30.0, 31.0, true}, Word{"b", 0.1, 0.2, false}}, 31.0, true},
           Case{{Word{"a", 30.0, 31.0, true}, Word{"b", 1.0, 1.2, false}}, 31.0, false},
           Case{{}, 1000.0, false},
           // A time that is not a number compares as never behind.
           Case{{Word{"a", 0.0, std::nan(""), true}}, 1000.0, false},
           Case{{Word{"a", 0.0, -31.0, true}}, 0.0, true},
       }) {
    EXPECT_EQ(timeline_lost(c.words, c.seconds), c.lost)
        << c.words.size() << " words at " << c.seconds << " s";
  }
}

// Expected result of words_step when the timeline holds. An empty list is still an OfferSpans
// step, not a GoOn.
ReceiveStep offer(std::vector<CensorSpan> spans) {
  return ReceiveStep{ReceiveStep::OfferSpans{std::move(spans)}};
}

// 31 s of audio from 48000 on; latency 80 at 48 kHz.
AudioStream stream_of_31_seconds() {
  // The origin of 48000 moves output positions but not the recognizer's clock, which counts from
  // the first sample taken in; stream_seconds is therefore 31.0, not 34.0.
  AudioStream stream = make_stream({}, true, 80, 48000);
  take_audio(stream, 48000, 31 * 16000);
  return stream;
}

TEST(WordsStep, ALostTimelineReconnectsAndPlacesNoWordOfTheMessage) {
  AudioStream stream = stream_of_31_seconds();
  // Ends 10.6 s behind, well inside the limit, so only the other word in the message can cause the
  // loss.
  const Word good{"a", 20.0, 20.4, true};
  const std::vector<Word> words{good, Word{"old", 0.5, 0.99, false}};
  // The timeline check has to cover the whole message before the first word is placed. Checking
  // word by word would place the good one, which comes first, before the old one is seen.
  EXPECT_EQ(
      words_step(words, stream, 3),
      ReceiveStep{LiveEnd::reconnect_now("session 3: recognizer timeline lost, reconnecting")});
  // The good word was not recorded as placed: sent again, it gives its span.
  const auto again = words_step({good}, stream, 3);
  // get_if gives null when the step holds another alternative; the ASSERT then stops the test
  // before the pointer is dereferenced.
  const auto* offer = std::get_if<ReceiveStep::OfferSpans>(&again.value);
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->spans.size(), 1u);
}

TEST(WordsStep, AWordExactlyThirtySecondsBehindIsPlaced) {
  // With 31 s taken in, the word below starts 30 s and ends 29.6 s behind, so it passes the
  // timeline check and goes on to be placed.
  AudioStream stream = stream_of_31_seconds();
  // (1.0 - 0.15) * 16000 + 48000 - 80 = 61520 -> x3 = 184560; (1.4 + 0.25) * 16000 + 48000 - 80
  // = 74320 -> x3 = 222960.
  EXPECT_EQ(words_step({Word{"a", 1.0, 1.4, true}}, stream, 3), offer({{184560, 222960}}));
}

TEST(WordsStep, SpansInWordOrderAndEachWordOnce) {
  AudioStream stream = make_stream({}, true, 80, 48000);
  // Only 0.1 s of audio is taken in, yet the words lie seconds later. Words ahead of the audio are
  // placed normally; the timeline check looks only backwards.
  take_audio(stream, 0, 1600);
  // The middle word is not flagged and must give no span. The last one lasts 5.5 s, to show that a
  // long word is cut.
  const std::vector<Word> words{Word{"a", 1.0, 1.4, true}, Word{"b", 1.5, 1.6, false},
                                Word{"c", 2.0, 7.5, true}};
  // The second span starts at (2.0 - 0.15) * 16000 - 80 = 29520 -> x3 = 88560. Its end is that of
  // a word stopping at 5.0 s, not 7.5 s: (5.0 + 0.25) * 16000 - 80 = 83920 -> x3 = 251760.
  EXPECT_EQ(words_step(words, stream, 1), offer({{40560, 78960}, {88560, 251760}}));
  // The stream remembers which words it has placed, so a repeated message offers an empty list
  // instead of duplicate spans.
  EXPECT_EQ(words_step(words, stream, 1), offer({}));
}

TEST(WordsStep, WordsBeforeTheFirstChunkGiveNoSpans) {
  AudioStream stream = make_stream();
  // Without a first chunk there is no origin to map word times from. The timeline check passes
  // too, since zero seconds are taken in and the word ends after that.
  EXPECT_EQ(words_step({Word{"a", 1.0, 1.4, true}}, stream, 1), offer({}));
}

// ---- Progress ----------------------------------------------------------------------------

struct ProgressCase {
  const char* name;
  // Index of the first sample taken in, counted at 16 kHz like the latency; the position is
  // counted at the output rate.
  std::uint64_t origin;
  std::uint64_t latency;
  std::uint32_t rate;
  double heard_sec;
  // Either a set hold or kNone. Progress may raise a set hold but must neither lower it nor turn
  // kNone into a set one.
  std::int64_t hold_before;
  // Unsigned, while the hold is signed, so the two saturate at different limits: a huge heard time
  // gives the largest uint64 here and the largest int64 in the hold.
  std::uint64_t position;
  std::int64_t hold_after;
};
void PrintTo(const ProgressCase& c, std::ostream* out) {
  *out << c.name;
}

class ProgressStep : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressStep, RecordsThePositionAndRaisesTheHold) {
  const ProgressCase& c = GetParam();
  AudioStream stream = make_stream({}, true, c.latency, c.rate);
  // The 320 samples, 0.02 s, are there to fix the origin. The position is not limited to audio
  // taken in: 1.15 s heard still gives 47760.
  take_audio(stream, c.origin, 320);
  HoldPosition hold;
  hold.store(c.hold_before);
  EXPECT_EQ(progress_step(c.heard_sec, stream, hold), c.position);
  // The stream records the position even where the hold is left alone, as with kNone or a hold
  // already further on.
  EXPECT_EQ(stream.confirmed(), c.position);
  EXPECT_EQ(hold.load(), c.hold_after);
}

constexpr std::int64_t kNone = HoldPosition::kNoHold;
constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

// p = round(max((heard - 0.15) * 16000 + origin - latency, 0) * rate / 16000).
INSTANTIATE_TEST_SUITE_P(
    Positions, ProgressStep,
    ::testing::Values(
        // (1.15 - 0.15) * 16000 - 80 = 15920 -> x3.
        ProgressCase{"RaisesASetHold", 0, 80, 48000, 1.15, 0, 47760, 47760},
        ProgressCase{"RecordedButNoneStaysNone", 0, 80, 48000, 1.15, kNone, 47760, kNone},
        ProgressCase{"BelowTheHoldLeavesIt", 0, 80, 48000, 1.15, 100000, 47760, 100000},
        ProgressCase{"WithAnOrigin", 48000, 80, 48000, 0.65, 0, 167760, 167760},
        ProgressCase{"BeforeTheMarginIsFrameZero", 0, 80, 48000, 0.1, 0, 0, 0},
        // 80 * 44100 / 16000 = 220.5, half away from zero.
        ProgressCase{"RoundsHalvesUp", 160, 80, 44100, 0.15, 0, 221, 221},
        ProgressCase{"NotANumberIsFrameZero", 0, 80, 48000, std::nan(""), 5, 0, 5},
        ProgressCase{"HugeSaturates", 0, 80, 48000, 1e300, 0, kLargest,
                     std::numeric_limits<std::int64_t>::max()},
        ProgressCase{"InfiniteSaturates", 0, 0, 48000, HUGE_VAL, 0, kLargest,
                     std::numeric_limits<std::int64_t>::max()}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ProgressStep, BeforeTheFirstChunkChangesNothing) {
  AudioStream stream = make_stream();
  HoldPosition hold;
  // A set hold at zero would be raised by any later position, so finding it still zero shows that
  // nothing was stored.
  hold.store(0);
  EXPECT_EQ(progress_step(5.0, stream, hold), std::nullopt);
  EXPECT_EQ(stream.confirmed(), std::nullopt);
  EXPECT_EQ(hold.load(), 0);
}

// ---- Quota warning and refusals ----------------------------------------------------------

TEST(PlanAfterQuotaWarning, OnlyWhileActive) {
  // The new plan keeps the tier of the active one and takes its remaining time from the warning.
  // Zero seconds still yields a plan, so it must not be confused with having none.
  const SessionStatus active{SessionStatus::Active{Plan{"pro", 3600s}}};
  EXPECT_EQ(plan_after_quota_warning(active, 120s), (Plan{"pro", 120s}));
  EXPECT_EQ(plan_after_quota_warning(active, 0s), (Plan{"pro", 0s}));
  // These states carry no plan whose tier could be kept, so the warning has nothing to update.
  for (const SessionStatus& other :
       {SessionStatus{SessionStatus::Connecting{}},
        SessionStatus{SessionStatus::Retrying{Problem::Offline}},
        SessionStatus{SessionStatus::Halted{HaltReason::QuotaExhausted}},
        SessionStatus{SessionStatus::SignedOut{}}, SessionStatus{SessionStatus::Busy{"Mic"}}}) {
    EXPECT_EQ(plan_after_quota_warning(other, 120s), std::nullopt) << to_string(other);
  }
}

TEST(EndAfterRefusal, AnExpiredTokenHasItsOwnHandling) {
  using R = RefusalReason;
  EXPECT_EQ(end_after_refusal(R{R::AuthExpired{}}), LiveEnd{LiveEnd::AuthExpired{}});
  // Every reason here travels unchanged inside Refused, including the text held by Server, since
  // the comparison covers the whole value.
  for (const R& reason : {R{R::SessionExists{}}, R{R::DeviceLimit{}}, R{R::QuotaExceeded{}},
                          R{R::RecognizerUnavailable{}}, R{R::Server{"maintenance"}}}) {
    EXPECT_EQ(end_after_refusal(reason), LiveEnd{LiveEnd::Refused{reason}}) << to_string(reason);
  }
}

// ---- A frame's whole work ----------------------------------------------------------------

struct StepCase {
  const char* name;
  std::optional<IncomingFrame> frame;
  // Handed out by the status callback, and so without effect on a row whose frame does not ask for
  // it.
  SessionStatus status;
  ReceiveStep step;
  bool sign_of_life;
  int snapshots;  // how often the status was read
};
void PrintTo(const StepCase& c, std::ostream* out) {
  *out << c.name;
}

class ReceiveStepTable : public ::testing::TestWithParam<StepCase> {};

TEST_P(ReceiveStepTable, Table) {
  const StepCase& c = GetParam();
  AudioStream stream = make_stream({}, true, 80, 48000);
  // Gives the stream its origin; without it the Words row would offer no spans.
  take_audio(stream, 0, 1600);
  HoldPosition hold;
  hold.store(0);
  int snapshots = 0;
  // Must differ from kT0, the stream's initial last_message, or a frame that is read past would
  // look the same as one that counted.
  const auto now = kT0 + 7s;
  const ReceiveStep step = receive_step(
      c.frame, stream, hold,
      [&] {
        // Counts the reads because the status is to be fetched only when needed: once for a quota
        // warning, whatever the state, and not at all for the other frames.
        ++snapshots;
        return c.status;
      },
      9, now);
  EXPECT_EQ(step, c.step);
  EXPECT_EQ(stream.last_message(), c.sign_of_life ? now : kT0);
  EXPECT_EQ(snapshots, c.snapshots);
}

const SessionStatus kActive{SessionStatus::Active{Plan{"pro", 3600s}}};

// Sends the expected value through the same refusal mapping, so these rows check the routing, not
// the mapping itself. The message is empty here but "x" in the device_limit frame; they compare
// equal, so that text is not part of the reason.
ReceiveStep refused(const char* code) {
  return ReceiveStep{end_after_refusal(refusal_from_auth_error(std::string(code), ""))};
}

// GoOn and ReadOn differ in the sign of life: GoOn follows a frame that counted but needs nothing
// more from the loop, ReadOn one that is read past. A quota warning outside Active is therefore
// GoOn, not ReadOn.
INSTANTIATE_TEST_SUITE_P(
    Frames, ReceiveStepTable,
    ::testing::Values(
        StepCase{"Words", text(kWordsText), kActive, offer({{40560, 78960}}), true, 0},
        StepCase{"Progress", text(kProgressText), kActive, ReceiveStep{ReceiveStep::GoOn{}}, true,
                 0},
        StepCase{"QuotaWarningWhileActive", text(kQuotaText), kActive,
                 ReceiveStep{ReceiveStep::PublishPlan{Plan{"pro", 120s}}}, true, 1},
        StepCase{"QuotaWarningOtherwise", text(kQuotaText),
                 SessionStatus{SessionStatus::Retrying{Problem::Offline}},
                 ReceiveStep{ReceiveStep::GoOn{}}, true, 1},
        StepCase{"AuthExpired",
                 text(R"({"type":"auth_error","code":"auth_expired","message":"x"})"), kActive,
                 ReceiveStep{LiveEnd{LiveEnd::AuthExpired{}}}, true, 0},
        StepCase{"DeviceLimit",
                 text(R"({"type":"auth_error","code":"device_limit","message":"x"})"), kActive,
                 refused("device_limit"), true, 0},
        StepCase{"QuotaExceeded", text(R"({"type":"quota_exceeded"})"), kActive,
                 refused("quota_exceeded"), true, 0},
        StepCase{"Pong", IncomingFrame{IncomingFrame::Kind::Pong, "", std::nullopt}, kActive,
                 ReceiveStep{ReceiveStep::GoOn{}}, true, 0},
        StepCase{"Lost", IncomingFrame{IncomingFrame::Kind::Ended, "", "reset"}, kActive,
                 ReceiveStep{LiveEnd::back_off_offline()}, true, 0},
        StepCase{"AuthOkIsReadPast", text(R"({"type":"auth_ok"})"), kActive,
                 ReceiveStep{ReceiveStep::ReadOn{}}, false, 0},
        StepCase{"UnknownIsReadPast", text(R"({"type":"later"})"), kActive,
                 ReceiveStep{ReceiveStep::ReadOn{}}, false, 0},
        StepCase{"BinaryIsReadPast", IncomingFrame{IncomingFrame::Kind::Binary, "", std::nullopt},
                 kActive, ReceiveStep{ReceiveStep::ReadOn{}}, false, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The table above does not look at the hold, and its Progress row would pass with GoOn alone; here
// the side effects on the hold and the stream are checked.
TEST(ReceiveStep, ProgressRaisesTheSharedHold) {
  AudioStream stream = make_stream({}, true, 80, 48000);
  take_audio(stream, 0, 1600);
  HoldPosition hold;
  hold.store(0);
  (void)receive_step(
      text(kProgressText), stream, hold, [] { return kActive; }, 1, kT0);
  EXPECT_EQ(hold.load(), 47760);
  EXPECT_EQ(stream.confirmed(), 47760u);
}

TEST(ReceiveStep, TimelineLossEndsWithItsWarning) {
  AudioStream stream = stream_of_31_seconds();
  HoldPosition hold;
  // The word ends 31 - 0.5 = 30.5 s behind. It has no "profane" field, yet it is still read as a
  // word and counts for the timeline check.
  const auto step = receive_step(
      text(R"({"type":"words","words":[{"text":"a","start_sec":0.1,"end_sec":0.5}]})"), stream,
      hold, [] { return kActive; }, 12, kT0 + 1s);
  EXPECT_EQ(
      step,
      ReceiveStep{LiveEnd::reconnect_now("session 12: recognizer timeline lost, reconnecting")});
  // The arrival time is recorded even though the step ends the connection.
  EXPECT_EQ(stream.last_message(), kT0 + 1s);
}

}  // namespace
}  // namespace hushmark::client
