// A service that floods a connection whose session takes nothing: the queue of frames read and
// not taken never grows past its bound, a service sending more than the sockets can hold meets
// TCP's backpressure, nothing is lost once the session reads again (the Close at the end
// included), and a connection released or closed while its reader waits for room still ends.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "client/connection/live_connection.hpp"
#include "tests/client/connection/live_connection_test_support.hpp"
#include "tests/support/capture_log.hpp"

namespace hushmark::client {
namespace {

using namespace live_testing;

constexpr std::size_t kQueued = 4;

// Many small frames: they all fit in the sockets' buffers, so only the queue's bound keeps
// them out of the session's memory.
constexpr std::size_t kSmallBytes = 16;
constexpr std::size_t kSmallFrames = 20000;
// 64 MiB: more than the loopback sockets of both ends can hold (at most 32 MiB and 4 MiB
// here), so the service can get them all out only as the session reads.
constexpr std::size_t kLargeBytes = 1 << 20;
constexpr std::size_t kLargeFrames = 64;

LiveConnectionLimits flood_limits() {
  auto limits = ample_limits();
  limits.incoming_frames = kQueued;
  // Time enough for a close to read the rest of a flood, even under the sanitizers.
  limits.close = 10s;
  return limits;
}

// Floods in answer to the authentication, then closes.
LiveScript flooding(std::size_t bytes, std::size_t frames) {
  return answering(std::string(kOk),
                   {LiveAction::flood(std::string(bytes, 'f'), frames), LiveAction::close()});
}

std::size_t sent_by(const FakeLiveService& service) {
  auto connections = service.connections();
  return connections.empty() ? 0 : connections[0].sent;
}

// Every Binary frame of `bytes` until Ended, and whether the stream ended with a Close.
asio::awaitable<std::pair<std::size_t, bool>> drain(LiveConnection* connection, std::size_t bytes) {
  std::size_t binary = 0;
  for (;;) {
    auto frame = co_await connection->receive();
    if (!frame) co_return std::pair{binary, false};
    if (frame->kind == IncomingFrame::Kind::Ended) co_return std::pair{binary, !frame->failure};
    if (frame->kind == IncomingFrame::Kind::Binary && frame->payload.size() == bytes) ++binary;
  }
}

class Backpressure : public LiveConnectionTest {
 protected:
  // The whole small flood is out of the service and the queue is full.
  void expect_small_flood_queued(const FakeLiveService& service, const LiveConnection& c) {
    ASSERT_TRUE(service.wait_until(
        [](const auto& all) { return !all.empty() && all[0].sent == kSmallFrames + 1; }, 10s));
    ASSERT_TRUE(wait_until([&] { return c.queued() == kQueued; }, 5s));
  }

  template <class Condition>
  static bool wait_until(Condition condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

TEST_F(Backpressure, TheQueueNeverHoldsMoreThanItsBoundAndNothingIsLost) {
  auto service = start(flooding(kSmallBytes, kSmallFrames));
  ASSERT_TRUE(service);
  auto r = connect(service->url(), flood_limits());
  ASSERT_TRUE(r) << error_text(r);
  expect_small_flood_queued(*service, r->connection);
  // Waiting for what must not happen: a reader that kept reading would pass the bound within
  // microseconds, with all the rest waiting in its socket.
  EXPECT_FALSE(wait_until([&] { return r->connection.queued() > kQueued; }, 200ms))
      << r->connection.queued();

  auto [binary, closed_cleanly] = run(drain(&r->connection, kSmallBytes));
  EXPECT_EQ(binary, kSmallFrames);
  EXPECT_TRUE(closed_cleanly);  // the service's Close came through after the flood
}

TEST_F(Backpressure, AServiceSendingMoreThanTheSocketsHoldIsHeldBackUntilTheSessionReads) {
  auto service = start(flooding(kLargeBytes, kLargeFrames));
  ASSERT_TRUE(service);
  auto r = connect(service->url(), flood_limits());
  ASSERT_TRUE(r) << error_text(r);
  ASSERT_TRUE(service->wait_until(
      [](const auto& all) { return !all.empty() && all[0].sent > kQueued + 1; }, 5s));
  // Waiting for what must not happen: the whole flood getting out.
  EXPECT_FALSE(
      service->wait_until([](const auto& all) { return all[0].sent == kLargeFrames + 1; }, 500ms));
  EXPECT_LE(r->connection.queued(), kQueued);

  auto [binary, closed_cleanly] = run(drain(&r->connection, kLargeBytes));
  EXPECT_EQ(binary, kLargeFrames);
  EXPECT_TRUE(closed_cleanly);
  EXPECT_EQ(sent_by(*service), kLargeFrames + 1);
}

TEST_F(Backpressure, ReleasingTheConnectionEndsAReaderWaitingForRoom) {
  auto service = start(flooding(kSmallBytes, kSmallFrames));
  ASSERT_TRUE(service);
  {
    auto r = connect(service->url(), flood_limits());
    ASSERT_TRUE(r) << error_text(r);
    expect_small_flood_queued(*service, r->connection);
  }
  // The TCP connection goes; a reader left waiting would also show as a leak under
  // LeakSanitizer.
  EXPECT_TRUE(service->wait_for_closed(0, kAmple));
}

TEST_F(Backpressure, ACloseReadsPastAFullQueueToTheServicesAnswer) {
  auto service = start(flooding(kSmallBytes, kSmallFrames));
  ASSERT_TRUE(service);
  auto r = connect(service->url(), flood_limits());
  ASSERT_TRUE(r) << error_text(r);
  expect_small_flood_queued(*service, r->connection);
  hushmark::testing::CaptureLog log;
  run(close_gracefully(std::move(r->connection)));
  EXPECT_TRUE(log.records().empty());
  ASSERT_TRUE(service->wait_for_closed(0, kAmple));
  auto frames = service->connections()[0].frames;
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().kind, LiveFrameKind::Close);
}

}  // namespace
}  // namespace hushmark::client
