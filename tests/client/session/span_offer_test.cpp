// Spans go to the filter without waiting: a full channel costs the span and a warning, a
// channel without receiver costs it silently.

#include <gtest/gtest.h>

#include <vector>

#include "client/core/channel.hpp"
#include "client/session/span_offer.hpp"
#include "tests/client/session/live_test_support.hpp"
#include "tests/support/capture_log.hpp"

namespace hushmark::client {
namespace {

const std::vector<CensorSpan> kSpans{{10, 20}, {30, 40}, {50, 60}, {70, 80}};

TEST(OfferSpans, AllFitInOrder) {
  auto [sender, receiver] = make_channel<CensorSpan>(8);
  hushmark::testing::CaptureLog log;
  EXPECT_EQ(offer_spans(sender, kSpans, 2), 0u);
  for (const CensorSpan& span : kSpans) EXPECT_EQ(receiver.try_receive(), span);
  EXPECT_EQ(receiver.try_receive(), std::nullopt);
  EXPECT_TRUE(log.records().empty());
}

TEST(OfferSpans, AFullChannelLosesEachSpanThatDoesNotFitWithAWarning) {
  auto [sender, receiver] = make_channel<CensorSpan>(2);
  hushmark::testing::CaptureLog log;
  EXPECT_EQ(offer_spans(sender, kSpans, 2), 2u);
  EXPECT_EQ(receiver.try_receive(), kSpans[0]);
  EXPECT_EQ(receiver.try_receive(), kSpans[1]);
  EXPECT_EQ(receiver.try_receive(), std::nullopt);
  const auto records = log.records();
  ASSERT_EQ(records.size(), 2u);
  for (const auto& record : records) {
    EXPECT_EQ(record.level, log::Level::Warn);
    EXPECT_EQ(record.target, "client::session");
    EXPECT_EQ(record.message, "session 2: censor queue full, a word stays uncensored");
  }
  // Room again: the next span goes through, none of the lost ones is retried.
  EXPECT_EQ(offer_spans(sender, std::vector<CensorSpan>{{90, 100}}, 2), 0u);
  EXPECT_EQ(receiver.try_receive(), (CensorSpan{90, 100}));
  EXPECT_EQ(receiver.try_receive(), std::nullopt);
}

TEST(OfferSpans, WithoutReceiverSpansAreLostSilently) {
  auto channel = make_channel<CensorSpan>(2);
  Sender<CensorSpan> sender = std::move(channel.first);
  { Receiver<CensorSpan> gone = std::move(channel.second); }
  hushmark::testing::CaptureLog log;
  EXPECT_EQ(offer_spans(sender, kSpans, 2), 0u);
  EXPECT_TRUE(log.records().empty());
}

}  // namespace
}  // namespace hushmark::client
