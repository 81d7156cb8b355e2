// Recognised words turned into censor spans: the 3 s cut, the padding, the centisecond dedupe
// and the forgetting of old starts.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "client/connection/server_message.hpp"
#include "client/session/stream/censor_spans.hpp"
#include "client/session/stream/span_mapping.hpp"
#include "client/session/stream/stream_word.hpp"
#include "tests/client/session/stream/stream_test_support.hpp"

namespace hushmark::client {
namespace {

// Runs word lists through censor_spans and compares the frames that come out, along with the keys
// left in the mapping's sent_words. A key is the word's start rounded to a centisecond and its
// value is the end after the three second cut; a repeat of the key gives another span when its cut
// end is later. One table tries single words on a fresh mapping, the other runs of messages that
// share one. The remaining tests step through the range by hand, feed it the protocol's record and
// check what prune drops.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Origin 0, resampler latency 80, OBS at 48 kHz.
SpanMapping mapping_at_48k() {
  // At 48 kHz one 16 kHz stream sample is three frames, so a padded time maps to (seconds * 16000
  // - 80) * 3.
  return SpanMapping{{}, 80, 48000, 0};
}

// Walking the range is what places the words, so the loop has to reach the end before the mapping
// holds all their keys. The mapping comes by reference because later calls depend on those keys.
std::vector<CensorSpan> spans_of(SpanMapping& mapping, const std::vector<StreamWord>& words) {
  std::vector<CensorSpan> spans;
  for (const CensorSpan& span : censor_spans(mapping, words)) spans.push_back(span);
  return spans;
}

struct WordCase {
  const char* name;
  StreamWord word;
  // Empty when the word must give no span and leave no key.
  std::optional<CensorSpan> span;
};
void PrintTo(const WordCase& c, std::ostream* out) {
  *out << c.name;
}

class OneWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(OneWord, GivesItsPaddedSpanOrNone) {
  SpanMapping mapping = mapping_at_48k();
  const std::vector<CensorSpan> spans = spans_of(mapping, {GetParam().word});
  if (GetParam().span) {
    EXPECT_EQ(spans, std::vector<CensorSpan>{*GetParam().span});
    EXPECT_EQ(mapping.sent_words.size(), 1u);
  } else {
    EXPECT_TRUE(spans.empty());
    EXPECT_TRUE(mapping.sent_words.empty()) << "a word without a span leaves no key";
  }
}

// The cut end is the smaller of the end and start + 3. From minus infinity that is minus infinity,
// so both edges land on frame 0; this empty span still counts as placed and leaves a key. A NaN on
// either side, or a start that is not below the end, gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Words, OneWord,
    ::testing::Values(
        // (1.00 - 0.15) * 16000 - 80 = 13520, x 3; (1.40 + 0.25) * 16000 - 80 = 26320, x 3.
        WordCase{"Padded", {1.0, 1.4, true}, CensorSpan{40560, 78960}},
        // Cut to 2.0 .. 5.0 before padding: (1.85 * 16000 - 80) * 3, (5.25 * 16000 - 80) * 3.
        WordCase{"LongerThanThreeSecondsIsCut", {2.0, 7.5, true}, CensorSpan{88560, 251760}},
        WordCase{"EndingAtTheCut", {2.0, 5.0, true}, CensorSpan{88560, 251760}},
        WordCase{"InfiniteEndIsCut", {2.0, kInf, true}, CensorSpan{88560, 251760}},
        // (0.05 - 0.15) lies before the stream: frame 0; (0.30 + 0.25) * 16000 - 80 = 8720.
        WordCase{"EarlyWordStartsAtFrameZero", {0.05, 0.3, true}, CensorSpan{0, 26160}},
        WordCase{"NotProfane", {1.0, 1.4, false}, std::nullopt},
        WordCase{"StartAtEnd", {1.4, 1.4, true}, std::nullopt},
        WordCase{"StartAfterEnd", {1.4, 1.0, true}, std::nullopt},
        WordCase{"NaNStart", {kNaN, 1.4, true}, std::nullopt},
        WordCase{"NaNEnd", {1.0, kNaN, true}, std::nullopt},
        WordCase{"BothInfinite", {kInf, kInf, true}, std::nullopt},
        WordCase{"FromMinusInfinity", {-kInf, 1.0, true}, CensorSpan{0, 0}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Each row is a word list received in one message after the rows before it, on one mapping.
struct MessageRow {
  std::vector<StreamWord> words;
  // Empty when the message must add nothing.
  std::vector<CensorSpan> spans;
};

struct SequenceCase {
  const char* name;
  std::vector<MessageRow> messages;
};
void PrintTo(const SequenceCase& c, std::ostream* out) {
  *out << c.name;
}

class WordSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(WordSequence, PlacesEachWordStartOnceUnlessItGrows) {
  // Lives outside the loop, so the keys of earlier messages decide what later ones give.
  SpanMapping mapping = mapping_at_48k();
  int index = 0;
  for (const MessageRow& row : GetParam().messages) {
    EXPECT_EQ(spans_of(mapping, row.words), row.spans) << "message " << index;
    ++index;
  }
}

const CensorSpan kWordSpan{40560, 78960};             // 1.0 .. 1.4
// (1.85 * 16000 - 80) * 3 = 88560, which is also where a word at 2.0 begins, since 2.0 - 0.15 is
// 1.85 as well.
const CensorSpan kLongerSpan{40560, 88560};           // 1.0 .. 1.6
const CensorSpan kCutSpan{88560, 251760};             // 2.0 .. 5.0 after the cut
const CensorSpan kNextCentisecondSpan{41040, 78960};  // 1.01 .. 1.4

// 1.0 and 1.004 both round to key 100, so 1.004 .. 1.4 adds nothing, while 1.004 .. 1.6 ends later
// and gives a span from its own start: (0.854 * 16000 - 80) * 3 = 40752. An unflagged word must
// not write a key, or its end of 1.6 would suppress the flagged 1.4 that follows.
INSTANTIATE_TEST_SUITE_P(
    Words, WordSequence,
    ::testing::Values(
        SequenceCase{"SameWordTwiceInOneMessage",
                     {{{{1.0, 1.4, true}, {1.0, 1.4, true}}, {kWordSpan}}}},
        SequenceCase{"SameWordInTwoMessages",
                     {{{{1.0, 1.4, true}}, {kWordSpan}}, {{{1.0, 1.4, true}}, {}}}},
        SequenceCase{"LaterEndGivesASecondSpan",
                     {{{{1.0, 1.4, true}}, {kWordSpan}}, {{{1.0, 1.6, true}}, {kLongerSpan}}}},
        SequenceCase{"EarlierEndGivesNone",
                     {{{{1.0, 1.6, true}}, {kLongerSpan}}, {{{1.0, 1.4, true}}, {}}}},
        SequenceCase{"SameCentisecondSharesTheKey",
                     {{{{1.0, 1.4, true}, {1.004, 1.4, true}, {1.004, 1.6, true}},
                       {kWordSpan, CensorSpan{40752, 88560}}}}},
        SequenceCase{"NextCentisecondIsAnotherKey",
                     {{{{1.0, 1.4, true}, {1.01, 1.4, true}}, {kWordSpan, kNextCentisecondSpan}}}},
        // Both cut to 5.0, so the longer word adds nothing.
        SequenceCase{"RepeatCutToTheSameEndGivesNone",
                     {{{{2.0, 6.0, true}}, {kCutSpan}}, {{{2.0, 7.5, true}}, {}}}},
        // The key keeps the first word's cut end (4.0), not its end (4.5): a word of the same
        // centisecond whose cut end 4.004 is later still gives its span.
        SequenceCase{"KeyKeepsTheCutEnd",
                     {{{{1.0, 4.5, true}}, {CensorSpan{40560, 203760}}},
                      {{{1.004, 4.3, true}}, {CensorSpan{40752, 203952}}}}},
        SequenceCase{"UnflaggedRepeatLeavesTheKeyAlone",
                     {{{{1.0, 1.6, false}}, {}}, {{{1.0, 1.4, true}}, {kWordSpan}}}},
        SequenceCase{
            "WordsKeepTheirOrder",
            {{{{2.0, 7.5, true}, {0.5, 0.6, false}, {1.0, 1.4, true}}, {kCutSpan, kWordSpan}}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CensorSpans, PlacesOneWordAtATimeAsTheRangeIsWalked) {
  SpanMapping mapping = mapping_at_48k();
  const std::vector<StreamWord> words{{0.5, 0.6, false}, {1.0, 1.4, true}, {2.0, 2.5, true}};
  auto spans = censor_spans(mapping, words);
  // Finding the first element passes over the unflagged word and places the one at 1.0.
  auto it = spans.begin();
  ASSERT_NE(it, spans.end());
  // Reading must not place the word again: its key already holds the end 1.4, so a second try
  // would give no span.
  EXPECT_EQ(*it, kWordSpan);
  EXPECT_EQ(mapping.sent_words.size(), 1u) << "the third word is not placed before it is reached";
  ++it;
  ASSERT_NE(it, spans.end());
  // Checked before any read, because the advance itself places the word at 2.0.
  EXPECT_EQ(mapping.sent_words.size(), 2u);
  ++it;
  EXPECT_EQ(it, spans.end());
}

// The protocol's own word record, with more than the three members the stream needs.
static_assert(SpanWord<Word>);

TEST(CensorSpans, TakesTheProtocolsWordRecord) {
  SpanMapping mapping = mapping_at_48k();
  const std::vector<Word> words{{"word", 1.0, 1.4, true}, {"fine", 2.0, 2.4, false}};
  std::vector<CensorSpan> spans;
  for (const CensorSpan& span : censor_spans(mapping, words)) spans.push_back(span);
  EXPECT_EQ(spans, std::vector<CensorSpan>{kWordSpan});
}

// 257 word starts spread evenly over 40 s: centiseconds 0, 15.625, ... 4000, each rounded.
std::vector<StreamWord> words_over_forty_seconds() {
  std::vector<StreamWord> words;
  for (int i = 0; i <= 256; ++i) {
    // 40 / 256 is exactly 0.15625, so the starts are exact doubles, each with a centisecond of its
    // own, and i = 64 falls exactly on 10.0 s.
    const double start = i * (40.0 / 256.0);
    words.push_back({start, start + 0.1, true});
  }
  return words;
}

TEST(SpanMappingPrune, ForgetsStartsMoreThanThirtySecondsBeforeTheNewest) {
  SpanMapping mapping = mapping_at_48k();
  const std::vector<StreamWord> words = words_over_forty_seconds();
  ASSERT_EQ(spans_of(mapping, words).size(), 257u);
  ASSERT_EQ(mapping.sent_words.size(), 257u);
  // Takes effect because 257 keys are one more than the 256 that are kept whatever their age.
  mapping.prune();
  // The newest key is 4000: keys below 1000 go, 1000 itself (10.0 s) stays.
  ASSERT_FALSE(mapping.sent_words.empty());
  EXPECT_EQ(mapping.sent_words.begin()->first, 1000);
  EXPECT_EQ(mapping.sent_words.rbegin()->first, 4000);
  EXPECT_EQ(mapping.sent_words.size(), 193u);  // i = 64 .. 256

  // A forgotten start is placed again; a kept one is not.
  EXPECT_EQ(spans_of(mapping, {{0.0, 0.1, true}}).size(), 1u);
  // The kept key still holds the end 10.1, and an equal end is not a later one.
  EXPECT_TRUE(spans_of(mapping, {{10.0, 10.1, true}}).empty());
}

TEST(SpanMappingPrune, KeepsEverythingUpTo256Starts) {
  SpanMapping mapping = mapping_at_48k();
  std::vector<StreamWord> words = words_over_forty_seconds();
  words.pop_back();  // 256 starts, 0 .. 39.84 s
  spans_of(mapping, words);
  // Key 0 lies 3984 below the newest, past the 3000 limit, yet stays because 256 keys are not
  // enough to start the forgetting.
  mapping.prune();
  EXPECT_EQ(mapping.sent_words.size(), 256u);
  EXPECT_TRUE(spans_of(mapping, {{0.0, 0.1, true}}).empty()) << "the oldest start is still known";
}

TEST(SpanMappingPrune, KeysAtTheBottomOfTheRangeDoNotWrap) {
  SpanMapping mapping = mapping_at_48k();
  constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
  // 300 keys are enough for the age rule to apply. The newest is kLowest + 299, so taking 3000
  // from it would overflow, and a limit that wrapped round to a huge value would drop them all.
  for (std::int64_t k = 0; k < 300; ++k) mapping.sent_words[kLowest + k] = 0.0;
  mapping.prune();
  // No key lies 3000 below the newest, so all stay.
  EXPECT_EQ(mapping.sent_words.size(), 300u);
}

TEST(SpanMappingPrune, AbsurdWordTimesGiveSaturatedKeys) {
  SpanMapping mapping = mapping_at_48k();
  // At 1e300 adding three seconds changes nothing in a double, so the cut end equals the start and
  // both edges meet on one saturated frame. The expected list stands in parentheses because the
  // macro would otherwise split it at the commas inside its braces.
  EXPECT_EQ(spans_of(mapping, {{-1e300, -1e299, true}, {1e300, kInf, true}}),
            (std::vector<CensorSpan>{{0, 0},
                                     {std::numeric_limits<std::uint64_t>::max(),
                                      std::numeric_limits<std::uint64_t>::max()}}));
  // A start of 1e300 is far beyond 64 bits once counted in centiseconds, so the key has to clamp
  // at either end.
  EXPECT_EQ(mapping.sent_words.begin()->first, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(mapping.sent_words.rbegin()->first, std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace hushmark::client
