// The live loop against the loopback fake live service: what reaches the server, what comes
// back to the filter, and how each kind of end closes or lets go of the connection.

#include "client/session/run_live_connection.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/session/policy/decide_after_auth_expired.hpp"
#include "client/session/policy/decide_after_error.hpp"
#include "tests/client/session/live_loop_fixture.hpp"

namespace hushmark::client::test {
namespace {

// Answers the authentication, then performs `on_first_audio` after the first binary message.
LiveScript serving(std::string reply, std::vector<LiveAction> on_first_audio = {},
                   std::vector<LiveAction> after_auth = {}) {
  // The server is scripted by message index: index 0, the client's authentication, gets the reply
  // followed at once by after_auth, index 1 gets on_first_audio, and later messages get nothing.
  LiveScript script;
  // Captured by value, since the script is run after serving has returned and its arguments are
  // gone.
  script.on_message = [reply, on_first_audio, after_auth](const LiveFrame& frame,
                                                          std::size_t index) {
    if (index == 0) {
      std::vector<LiveAction> out{LiveAction::text(reply)};
      out.insert(out.end(), after_auth.begin(), after_auth.end());
      return out;
    }
    // The frame's kind is not looked at: whatever message has index 1 sets off on_first_audio. The
    // cast only quiets the unused-parameter warning.
    static_cast<void>(frame);
    return index == 1 ? on_first_audio : std::vector<LiveAction>{};
  };
  return script;
}

// Counts bytes without decoding them, two to a 16-bit sample, so a caller waiting for a number of
// samples must double it.
std::size_t binary_bytes(const hushmark::testing::RecordedLiveConnection& c) {
  std::size_t n = 0;
  for (const auto& frame : c.frames)
    n += frame.kind == LiveFrameKind::Binary ? frame.payload.size() : 0;
  return n;
}

bool is_stop(const SessionOutcome& outcome) {
  return std::holds_alternative<SessionOutcome::Stop>(outcome.value);
}

// Compares the reason and leaves the wait out, because the back-off has jitter. Any outcome other
// than a Retry gives false through the null pointer.
bool is_offline_retry(const SessionOutcome& outcome) {
  const auto* retry = std::get_if<SessionOutcome::Retry>(&outcome.value);
  return retry != nullptr && retry->reason == Problem::Offline;
}

// Takes the audio from chunk_at, as queue_audio and offer_chunk do, so what the server received
// can be compared sample by sample from a known position.
std::vector<std::int16_t> expected_samples(std::uint64_t from, std::size_t count) {
  return client::testing::chunk_at(from, count).samples;
}

TEST_F(LiveLoopTest, WordsBecomeSpansProgressRaisesTheHoldAndStopSendsNoClose) {
  live_->script(serving(auth_ok(),
                        {LiveAction::text(R"({"type":"words","words":[{"text":"x","start_sec":0.5,)"
                                          R"("end_sec":1.0,"profane":true}]})"),
                         LiveAction::text(R"({"type":"progress","heard_sec":1.0})")}));
  SessionConfig config;
  config.mute_unchecked = true;
  make_session(config);
  // Starts the hold from a known frame, so the value awaited further down has to come from the
  // progress message.
  session_->channels.hold->set_frame(0);
  auto authorized = connect();
  ASSERT_TRUE(authorized);
  auto& future = run(std::move(*authorized));
  // make_session queued 320 samples, a quarter of a message. Without the feeder no audio message
  // would be completed and the script would not send its words.
  start_feeding();

  // The first chunk (16 kHz position 16000) is the stream's origin; the latency is 48 samples
  // and the filter runs at 48 kHz. Padded 0.15 s before and 0.25 s after.
  const CensorSpan expected{(5600 + 16000 - 48) * 3, (20000 + 16000 - 48) * 3};
  // The word runs from 0.5 s to 1.0 s, so the padded span is 0.35 s to 1.25 s, or 5600 to 20000
  // samples at 16 kHz. Adding the origin and taking off the latency gives 21552 and 35952; times
  // three for 48 kHz, that is frames 64656 to 107856.
  std::vector<CensorSpan> spans;
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (spans.empty() && std::chrono::steady_clock::now() < until) {
    // spans_received empties the channel on each call, so the loop has to stop at the first batch
    // that is not empty; another pass would overwrite it.
    spans = spans_received();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(spans, std::vector<CensorSpan>{expected});
  // Progress at 1.0 s less its 0.15 s margin.
  const auto hold_until = std::chrono::steady_clock::now() + 2s;
  // 0.85 s is 13600 samples, so the hold is to reach (13600 + 15952) * 3 = 88656. If it does not,
  // the loop gives up at its deadline and the check after it shows the value found.
  while (session_->channels.hold->frame() != (13600 + 16000 - 48) * 3 &&
         std::chrono::steady_clock::now() < hold_until)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(session_->channels.hold->frame(), (13600 + 16000 - 48) * 3);
  const auto status = session_->status->snapshot();
  // This points into status, which must therefore stay a named local for as long as active is
  // used.
  const auto* active = std::get_if<SessionStatus::Active>(&status.value);
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->plan.tier, "pro");
  EXPECT_TRUE(
      log_.contains("session " + std::to_string(session_->number) + " live: tier pro, 3600s left"));

  session_->cancel.cancel();
  auto outcome = outcome_within(future, 2s);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(is_stop(*outcome));
  ASSERT_TRUE(live_->wait_for_closed(0, 2s));
  // Counted only after the server has seen the connection go, since a Close that came late would
  // otherwise be missed.
  EXPECT_EQ(count_frames(live_->connections()[0], LiveFrameKind::Close), 0u);
}

TEST_F(LiveLoopTest, ReplaySendsTheQueueThenTheAudioThatArrivedMeanwhileWithoutAHole) {
  live_->script(serving(auth_ok()));
  SessionConfig config;
  config.delay = 10s;
  make_session(config);
  // make_session has already queued 16000 to 16320, and this starts at 16000 again; the stream
  // checked at the end must hold that stretch only once. The 10 s delay set above makes room for
  // all 160000 samples.
  queue_audio(16000, 10 * 16000);
  // Waiting in the channel when the replay starts: kept during it, sent right after it.
  for (int i = 0; i < 25; ++i) offer_chunk();
  auto authorized = connect();
  ASSERT_TRUE(authorized);
  auto& future = run(std::move(*authorized));
  // Started only after the 25 direct offers are done, because the feeder and the test both advance
  // next_position_ and it has no lock.
  start_feeding();
  // 160000 queued samples, 8000 from the channel and 10240 from eight further messages make 178240
  // samples, or 356480 bytes. Reaching that shows that streaming went on past the end of the
  // replay.
  const std::size_t wanted = 10 * 16000 + 25 * kChunkSamples + 8 * 1280;
  // A light condition: it runs under the service's lock on every frame.
  ASSERT_TRUE(live_->wait_until(
      [wanted](const auto& c) { return !c.empty() && binary_bytes(c[0]) >= 2 * wanted; }, 5s));
  session_->cancel.cancel();
  ASSERT_TRUE(outcome_within(future, 2s));
  stop_feeding();

  const auto samples = received_samples(live_->connections()[0]);
  // The comparison below takes its length from what arrived, so it would also hold for an empty
  // stream; this check rules that out.
  ASSERT_GE(samples.size(), wanted);
  // Every sample is the audio's own, contiguous from the queue's start: no silence filled in.
  EXPECT_EQ(samples, expected_samples(16000, samples.size()));
}

// The session wakes only for the chunk that completes a message, and that chunk's ring alone
// gets the message out: every timer of the loop is far off.
TEST_F(LiveLoopTest, StreamingAsksForARingOnlyFromTheChunkThatCompletesTheNextMessage) {
  live_->script(serving(auth_ok()));
  SessionTimings timings = short_timings();
  timings.watchdog_period = 30s;
  timings.ping_period = 30s;
  timings.telemetry_period = 30s;
  timings.silence_limit = 60s;
  make_session({}, timings);  // one replayed chunk: 16000..16320
  BellThreshold& threshold = *session_->channels.bell_threshold;
  auto authorized = connect();
  ASSERT_TRUE(authorized);
  // No feeder runs here: the test offers each chunk itself, so it knows which one has to ring.
  auto& future = run(std::move(*authorized));
  // The loop moves the threshold on its own strand and nothing signals the change, so the test
  // polls for it.
  const auto wait_for_threshold = [&threshold](std::uint64_t position) {
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (threshold.position() != position && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
    // Read once more, so that a change landing right at the deadline still counts.
    return threshold.position() == position;
  };
  // 320 of the message's 1280 samples are pending.
  ASSERT_TRUE(wait_for_threshold(16000 + 1280));
  EXPECT_FALSE(offer_chunk());  // ends at 16640
  EXPECT_FALSE(offer_chunk());  // 16960
  EXPECT_TRUE(offer_chunk());   // 17280: the message is complete
  ASSERT_TRUE(live_->wait_until(
      [](const auto& c) { return !c.empty() && count_frames(c[0], LiveFrameKind::Binary) >= 1; },
      2s));
  // The 320 replayed samples and three offered chunks of 320 make exactly one message of 1280.
  EXPECT_EQ(received_samples(live_->connections()[0]), expected_samples(16000, 1280));
  // The following message ends at 18560, so the threshold moves on by a whole message and not by a
  // chunk.
  EXPECT_TRUE(wait_for_threshold(17280 + 1280));

  session_->cancel.cancel();
  ASSERT_TRUE(outcome_within(future, 2s));
  // Off the streaming loop, every chunk rings again.
  EXPECT_EQ(threshold.position(), 0u);
  EXPECT_TRUE(offer_chunk());
}

TEST_F(LiveLoopTest, PingsAboutOncePerPeriodKeepAnAnsweringServerLive) {
  live_->script(serving(auth_ok()));
  make_session();
  auto authorized = connect();
  ASSERT_TRUE(authorized);
  const auto started = std::chrono::steady_clock::now();
  auto& future = run(std::move(*authorized));
  start_feeding();
  // Over three silence limits without a word: the Pongs are the signs of life.
  EXPECT_EQ(future.wait_for(1200ms), std::future_status::timeout);
  session_->cancel.cancel();
  auto outcome = outcome_within(future, 2s);
  // Measured rather than taken as 1200 ms, because waking and shutting down add time in which more
  // pings may go out.
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(is_stop(*outcome));
  const auto pings = count_frames(live_->connections()[0], LiveFrameKind::Ping);
  const auto periods = static_cast<std::size_t>(elapsed / 100ms);
  // For 12 elapsed periods, 10 to 14 pings pass. The lower bound is written as a sum because the
  // counts are unsigned and a subtraction could wrap.
  EXPECT_GE(pings + 3, periods + 1);
  EXPECT_LE(pings, periods + 2);
  EXPECT_FALSE(log_.contains("server went silent"));
}

TEST_F(LiveLoopTest, ServerThatStopsAnsweringGoesSilentAndBacksOff) {
  // The server answers the authentication and then reads nothing more, so no Pong comes back and
  // the 400 ms silence limit ends the run well within the 4 s allowed.
  live_->script(serving(auth_ok(), {}, {LiveAction::stop_reading()}));
  make_session();
  start_feeding();
  auto outcome = run_to_end(4s);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(is_offline_retry(*outcome));
  // The back-off raises a new session's count from 0 to 1, and the connection was far too short to
  // reset it.
  EXPECT_EQ(session_->attempts, 1u);
  EXPECT_TRUE(
      log_.contains("session " + std::to_string(session_->number) + ": server went silent"));
  // Let go without a Close.
  EXPECT_EQ(count_frames(live_->connections()[0], LiveFrameKind::Close), 0u);
}

TEST_F(LiveLoopTest, DelayChangeDoesNeitherLanguageChangeReconnectsAfterItsPause) {
  live_->script(serving(auth_ok()));
  SessionConfig config;
  config.language = "en";
  config.delay = 5s;
  make_session(config);
  auto authorized = connect();
  ASSERT_TRUE(authorized);
  auto& future = run(std::move(*authorized));
  start_feeding();

  config.delay = 2s;
  ASSERT_TRUE(handle_->update_settings(config));
  // This wait is more than three times the 150 ms settings pause, so a reconnect caused by the new
  // delay would have shown up in it.
  EXPECT_EQ(future.wait_for(500ms), std::future_status::timeout);

  // Counted while live: the reconnect's final telemetry carries them.
  session_->channels.faded_frames->store(48000);
  config.language = "ru";
  // Taken before the update, so that the elapsed time covers the whole pause.
  const auto changed = std::chrono::steady_clock::now();
  ASSERT_TRUE(handle_->update_settings(config));
  auto outcome = outcome_within(future, 3s);
  ASSERT_TRUE(outcome);
  EXPECT_GE(std::chrono::steady_clock::now() - changed, 150ms);
  EXPECT_TRUE(std::holds_alternative<SessionOutcome::ReconnectNow>(outcome->value));
  // The delay took effect on the queue while live (read once the session's task let go).
  EXPECT_EQ(session_->replay.limit(), 2u * 16000u);
  ASSERT_TRUE(live_->wait_for_closed(0, 2s));
  const auto connection = live_->connections()[0];
  EXPECT_EQ(count_frames(connection, LiveFrameKind::Close), 1u);
  const auto texts = texts_after_auth(connection);
  ASSERT_FALSE(texts.empty());
  // 48000 faded frames at the filter's 48 kHz are the 1000 ms expected here.
  EXPECT_NE(texts.back().find(R"("unverified_mute_ms_delta":1000)"), std::string::npos)
      << texts.back();
  // Nothing is left pending because the amount was sent; telemetry that is given up keeps its
  // amount, as the last test shows.
  EXPECT_EQ(session_->telemetry.pending_mute_ms, 0u);
}

TEST_F(LiveLoopTest, TelemetryGoesOutEveryPeriod) {
  live_->script(serving(auth_ok()));
  make_session();
  auto authorized = connect();
  ASSERT_TRUE(authorized);
  auto& future = run(std::move(*authorized));
  start_feeding();
  session_->channels.gaps->store(2);
  ASSERT_TRUE(live_->wait_until(
      [](const auto& c) { return !c.empty() && !texts_after_auth(c[0]).empty(); }, 2s));
  // texts_after_auth leaves out the client's authentication message, so index 0 is the first
  // telemetry message.
  EXPECT_NE(texts_after_auth(live_->connections()[0])[0].find(R"("audio_gaps_delta":2)"),
            std::string::npos);
  session_->cancel.cancel();
  ASSERT_TRUE(outcome_within(future, 2s));
}

TEST_F(LiveLoopTest, SignOutWhileLiveClosesWithSignedOut) {
  live_->script(serving(auth_ok()));
  // Scripted ahead of sign_out so that the logout request finds an answer.
  hushmark::testing::FakeApi{*service_}.logout(hushmark::testing::status_response(204));
  make_session();
  auto authorized = connect();
  ASSERT_TRUE(authorized);
  auto& future = run(std::move(*authorized));
  start_feeding();
  // The loop is still running after 200 ms, so the end that follows is due to the sign-out and not
  // to the start of the connection.
  ASSERT_EQ(future.wait_for(200ms), std::future_status::timeout);
  client_->sign_out();
  auto outcome = outcome_within(future, 3s);
  ASSERT_TRUE(outcome);
  const SessionOutcome signed_out{
      SessionOutcome::EnterStatus{SessionStatus{SessionStatus::SignedOut{}}}};
  EXPECT_EQ(*outcome, signed_out);
  EXPECT_GE(host_->asked().refresh_properties, 1);
  ASSERT_TRUE(live_->wait_for_closed(0, 2s));
  EXPECT_EQ(count_frames(live_->connections()[0], LiveFrameKind::Close), 1u);
}

TEST_F(LiveLoopTest, NoTimeLeftClosesAndHaltsWithoutGoingActive) {
  // The server accepts the token but reports 0 seconds remaining, so the refusal to go on is the
  // client's own decision.
  live_->script(serving(auth_ok(0)));
  make_session();
  auto outcome = run_to_end();
  ASSERT_TRUE(outcome);
  const SessionOutcome halt{SessionOutcome::Halt{HaltReason::QuotaExhausted}};
  EXPECT_EQ(*outcome, halt);
  const SessionStatus connecting{SessionStatus::Connecting{}};
  // Still Connecting: the loop ended without publishing Active. The last check adds that no
  // telemetry followed the authentication message either.
  EXPECT_EQ(session_->status->snapshot(), connecting);
  ASSERT_TRUE(live_->wait_for_closed(0, 2s));
  EXPECT_EQ(count_frames(live_->connections()[0], LiveFrameKind::Close), 1u);
  EXPECT_TRUE(texts_after_auth(live_->connections()[0]).empty());
}

TEST_F(LiveLoopTest, ReadinessLostClosesWithTheStatusAndChecksTheQuota) {
  live_->script(serving(auth_ok()));
  make_session();
  auto authorized = connect();
  ASSERT_TRUE(authorized);
  auto& future = run(std::move(*authorized));
  start_feeding();
  ASSERT_EQ(future.wait_for(200ms), std::future_status::timeout);
  hushmark::testing::FakeApi api{*service_};
  // Signing in may already have asked for the quota, so the check at the end waits for one request
  // more than this count.
  const auto quota_requests = api.count("GET", "/live/quota");
  host_->enabled.store(false);
  auto outcome = outcome_within(future, 2s);
  ASSERT_TRUE(outcome);
  const SessionOutcome disabled{
      SessionOutcome::EnterStatus{SessionStatus{SessionStatus::Disabled{}}}};
  EXPECT_EQ(*outcome, disabled);
  ASSERT_TRUE(live_->wait_for_closed(0, 2s));
  EXPECT_EQ(count_frames(live_->connections()[0], LiveFrameKind::Close), 1u);
  EXPECT_TRUE(service_->wait_for_count("GET", api.path("/live/quota"), quota_requests + 1, 2s));
}

struct LongConnectionCase {
  std::string name;
  // How far the session's clock jumps; the real time already spent live comes on top of it.
  std::chrono::milliseconds lasted;
  std::uint32_t attempts_after;
};

class LiveLoopLongConnectionTest : public LiveLoopTest,
                                   public ::testing::WithParamInterface<LongConnectionCase> {};

// The session's clock jumps ahead while live: the service then counts as silent at once, and
// the back-off is chosen before the length of the connection can reset the count.
TEST_P(LiveLoopLongConnectionTest, OnlyAConnectionOfAMinuteResetsTheBackOff) {
  // No Pong ever answers, so nothing after the jump counts as a sign of life.
  live_->script(serving(auth_ok(), {}, {LiveAction::stop_reading()}));
  // Shared and atomic, because the clock function keeps its own copy of the pointer and is called
  // by the session while the test stores the jump from another thread.
  auto offset = std::make_shared<std::atomic<std::chrono::nanoseconds>>(0ns);
  SessionTimings timings = short_timings();
  timings.clock = [offset] { return std::chrono::steady_clock::now() + offset->load(); };
  // Set far beyond the jump, so that the leap does not pass for missing audio and end the run with
  // a status where a back-off is expected.
  timings.no_audio_after = 1h;
  // Shorter than both jumps, so either one exceeds it at once, yet long enough for the 200 ms
  // before the jump to pass without an answer from the server.
  timings.silence_limit = 10s;
  make_session({}, timings);
  auto authorized = connect();
  ASSERT_TRUE(authorized);
  auto& future = run(std::move(*authorized));
  start_feeding();
  ASSERT_EQ(future.wait_for(200ms), std::future_status::timeout);
  // 59 s plus a few tenths of real time stays under a minute and leaves the count at 1; with 60 s
  // the minute is reached and the count drops back to 0.
  offset->store(GetParam().lasted);
  auto outcome = outcome_within(future, 2s);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(is_offline_retry(*outcome));
  EXPECT_EQ(session_->attempts, GetParam().attempts_after);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LiveLoopLongConnectionTest,
                         ::testing::Values(LongConnectionCase{"UnderAMinute", 59000ms, 1},
                                           LongConnectionCase{"AMinute", 60000ms, 0}),
                         [](const ::testing::TestParamInfo<LongConnectionCase>& param) {
                           return param.param.name;
                         });

// The message is what the server sends; the reason is what it must be read as, and goes to the
// policy functions to work out the expected outcome.
struct RefusalCase {
  std::string name;
  std::string message;
  RefusalReason reason;
};

class LiveLoopRefusalTest : public LiveLoopTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LiveLoopRefusalTest, RefusalWhileLiveEndsAsThePolicySays) {
  live_->script(serving(auth_ok(), {LiveAction::text(GetParam().message)}));
  make_session();
  start_feeding();
  auto outcome = run_to_end();
  ASSERT_TRUE(outcome);
  // Starts at 0 as the session's count does. The policy call below may change it, and the session
  // must end with the same number.
  std::uint32_t attempts = 0;
  std::optional<std::chrono::steady_clock::time_point> last;
  // An expired token has a decision of its own, which also depends on the last expiry; last is
  // empty because this session has had none.
  const SessionOutcome expected =
      std::holds_alternative<RefusalReason::AuthExpired>(GetParam().reason.reason)
          ? decide_after_auth_expired(last, attempts, std::chrono::steady_clock::now(), 60s)
          : decide_after_refusal(session_->number, GetParam().reason, attempts);
  if (auto* retry = std::get_if<SessionOutcome::Retry>(&expected.value)) {
    // The back-off's jitter differs from run to run; its reason does not.
    const auto* got = std::get_if<SessionOutcome::Retry>(&outcome->value);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->reason, retry->reason);
  } else {
    EXPECT_EQ(*outcome, expected);
  }
  EXPECT_EQ(session_->attempts, attempts);
}

// The AuthExpired row has a null code, so only its message text marks the token as expired.
// DeviceLimit is the reverse: a code with an empty message.
INSTANTIATE_TEST_SUITE_P(
    Refusals, LiveLoopRefusalTest,
    ::testing::Values(RefusalCase{"DeviceLimit",
                                  R"({"type":"auth_error","code":"device_limit","message":""})",
                                  RefusalReason{RefusalReason::DeviceLimit{}}},
                      RefusalCase{"QuotaExceeded", R"({"type":"quota_exceeded"})",
                                  RefusalReason{RefusalReason::QuotaExceeded{}}},
                      RefusalCase{"AuthExpired",
                                  R"({"type":"auth_error","code":null,"message":"JWT expired"})",
                                  RefusalReason{RefusalReason::AuthExpired{}}}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });

struct FaultCase {
  std::string name;
  std::vector<LiveAction> actions;
};

class LiveLoopFaultTest : public LiveLoopTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LiveLoopFaultTest, BrokenServerEndsInABackOffWithoutHanging) {
  // The actions answer the first message after authentication, so each break hits a loop that is
  // already sending audio.
  live_->script(serving(auth_ok(), GetParam().actions));
  make_session();
  start_feeding();
  auto outcome = run_to_end(3s);
  ASSERT_TRUE(outcome) << "the loop hung";
  EXPECT_TRUE(is_offline_retry(*outcome));
  // One broken connection counts as one back-off, even where both reading and sending fail on it.
  EXPECT_EQ(session_->attempts, 1u);
  EXPECT_TRUE(live_->wait_for_closed(0, 2s));
}

std::string oversized_frame_header() {
  // A final binary frame announcing 2^40 bytes.
  std::string header("\x82\x7f", 2);
  // 0x7f in the second byte announces a 64-bit length, highest byte first. For 2^40 the loop
  // writes 00 00 01 and then five zero bytes. No payload follows, so a client that waited for it
  // would not end in time.
  const std::uint64_t size = std::uint64_t{1} << 40;
  for (int shift = 56; shift >= 0; shift -= 8)
    header.push_back(static_cast<char>((size >> shift) & 0xff));
  return header;
}

// An orderly Close from the server is treated like a dropped connection here: an Offline retry
// that raises the count.
INSTANTIATE_TEST_SUITE_P(
    Faults, LiveLoopFaultTest,
    ::testing::Values(FaultCase{"TcpDropped", {LiveAction::cut_tcp()}},
                      FaultCase{"TcpDroppedMidFrame", {LiveAction::cut_mid_frame(300)}},
                      FaultCase{"Garbage", {LiveAction::raw(std::string("\x8f\x05garbage", 9))}},
                      FaultCase{"OversizedFrame", {LiveAction::raw(oversized_frame_header())}},
                      FaultCase{"CloseFromTheServer", {LiveAction::close()}}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return param.param.name; });

TEST_F(LiveLoopTest, CancelledWhileLiveGivesFinalTelemetryNoClose) {
  live_->script(serving(auth_ok()));
  make_session();
  auto authorized = connect();
  ASSERT_TRUE(authorized);
  auto& future = run(std::move(*authorized));
  start_feeding();
  ASSERT_EQ(future.wait_for(100ms), std::future_status::timeout);
  // 4800 frames at 48 kHz are the 100 ms that the last telemetry message must report.
  session_->channels.faded_frames->store(4800);
  const auto cancelled = std::chrono::steady_clock::now();
  session_->cancel.cancel();
  auto outcome = outcome_within(future, 2s);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(is_stop(*outcome));
  // The final telemetry may take up to its 300 ms limit, so the bound leaves room for that and
  // some scheduling delay.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 1s);
  ASSERT_TRUE(live_->wait_for_closed(0, 2s));
  const auto connection = live_->connections()[0];
  EXPECT_EQ(count_frames(connection, LiveFrameKind::Close), 0u);
  const auto texts = texts_after_auth(connection);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.back().find(R"("unverified_mute_ms_delta":100)"), std::string::npos);
}

TEST_F(LiveLoopTest, CancelledWhileTheServerReadsNothingEndsWithinTheTelemetryLimit) {
  // Audio piles up unread until sends stall; the final telemetry then gets its 0.3 s.
  live_->script(serving(auth_ok(), {}, {LiveAction::stop_reading()}));
  SessionTimings timings = short_timings();
  // Neither the silence limit nor the send timeout may end the run first: the test needs a send
  // that is still stalled when the cancel comes.
  timings.silence_limit = 60s;
  timings.connection.send = 30s;
  SessionConfig config;
  // The replay queue's limit follows the delay, so an hour of audio needs an hour's delay to be
  // kept. That is 57.6 million samples, about 115 MB.
  config.delay = 3600s;
  make_session(config, timings);
  // An hour in one-second chunks: far more than the socket buffers hold.
  queue_audio(16000, 3600 * 16000, 16000);
  auto authorized = connect();
  ASSERT_TRUE(authorized);
  auto& future = run(std::move(*authorized));
  // Long enough for the replay to fill the socket buffers and stall.
  ASSERT_EQ(future.wait_for(2500ms), std::future_status::timeout);
  session_->channels.faded_frames->store(4800);
  const auto cancelled = std::chrono::steady_clock::now();
  session_->cancel.cancel();
  auto outcome = outcome_within(future, 2s);
  ASSERT_TRUE(outcome) << "the stalled send held the session";
  EXPECT_TRUE(is_stop(*outcome));
  // This allows the 300 ms telemetry limit plus some slack; waiting out the stalled send could
  // take up to 30 s.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 800ms);
  // The abandoned telemetry keeps its amount for the next connection.
  EXPECT_EQ(session_->telemetry.pending_mute_ms, 100u);
}

}  // namespace
}  // namespace hushmark::client::test
