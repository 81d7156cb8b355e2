// The fake live service itself, driven by a plain blocking Beast client: what it records and
// how it answers, so that the connection tests can rely on the script doing what it says.

#include "tests/support/fake_live_service.hpp"

#include <algorithm>

#include <gtest/gtest.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace hushmark::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Blocking calls on the stream do their work in the caller's thread, so io_ is never run and each
// test reads top to bottom.
class PlainClient {
 public:
  // Only TCP is connected here. The upgrade is left to handshake(), so that a test can write its
  // own request on the bare socket instead.
  explicit PlainClient(const FakeLiveService& service) : ws_(io_) {
    beast::get_lowest_layer(ws_).connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), service.port()));
  }
  // Takes the error code form, since a declined upgrade is an expected result. The response is
  // filled in then too, which is how UpgradeStatus reads the status.
  beast::error_code handshake(websocket::response_type& response) {
    beast::error_code error;
    ws_.handshake(response, "127.0.0.1", "/live?x=1", error);
    return error;
  }
  websocket::stream<tcp::socket>& ws() { return ws_; }

 private:
  // Must stay above ws_: the stream is built on this context and has to be destroyed before it.
  asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
};

LiveScript opening_with(std::vector<LiveAction> actions) {
  LiveScript script;
  script.on_open = std::move(actions);
  return script;
}

// The script is set before the service is handed out, so no client can connect ahead of it. On
// failure the result is null, and callers must check it.
std::unique_ptr<FakeLiveService> start(LiveScript script) {
  auto started = FakeLiveService::create();
  // ASSERT_TRUE cannot be used in a function that returns a value, hence EXPECT_TRUE and a
  // separate return.
  EXPECT_TRUE(started) << started.error();
  if (!started) return nullptr;
  (*started)->script(std::move(script));
  return std::move(*started);
}

TEST(FakeLiveService, RecordsTheUpgradeAndEveryFrameAndAnswersWhatArrives) {
  LiveScript script = answer_first_message(R"({"type":"auth_ok"})");
  // Replaces on_open only; the answer to the first message, set up by answer_first_message, stays
  // in force.
  script.on_open = {LiveAction::binary("\x01\x02"), LiveAction::ping()};
  auto service = start(std::move(script));
  ASSERT_TRUE(service);
  PlainClient client(*service);
  websocket::response_type response;
  ASSERT_FALSE(client.handshake(response));
  EXPECT_EQ(response.result_int(), 101u);

  auto& ws = client.ws();
  // Taken before the first write, as the lower bound for the arrival time of each recorded frame.
  const auto before = std::chrono::steady_clock::now();
  ws.text(true);
  ws.write(asio::buffer(std::string(R"({"type":"auth"})")));
  ws.ping({});

  // The binary frame the script opens with, then the answer to the first message; the
  // service's Ping is answered by the client's stream by itself.
  std::vector<std::pair<bool, std::string>> got;
  beast::flat_buffer buffer;
  // Control frames are handled inside read() and never end it, so the loop counts data messages
  // only: one binary, one text.
  while (got.size() < 2) {
    ws.read(buffer);
    got.emplace_back(ws.got_text(), beast::buffers_to_string(buffer.data()));
    // read() appends to the buffer. Without this the second message would begin with the bytes 01
    // 02 of the first.
    buffer.consume(buffer.size());
  }
  EXPECT_EQ(got[0], std::make_pair(false, std::string("\x01\x02")));
  EXPECT_EQ(got[1], std::make_pair(true, std::string(R"({"type":"auth_ok"})")));

  // Returns once the service's Close has come back; the wait that follows lets the service finish
  // its record before it is inspected.
  ws.close(websocket::close_reason{});
  ASSERT_TRUE(service->wait_for_closed(0, 5s));
  auto connections = service->connections();
  ASSERT_EQ(connections.size(), 1u);
  const auto& c = connections[0];
  ASSERT_TRUE(c.upgrade);
  EXPECT_EQ(c.upgrade->method, "GET");
  EXPECT_EQ(c.upgrade->target, "/live?x=1");
  EXPECT_EQ(c.upgrade->header("Upgrade"), "websocket");
  std::vector<LiveFrameKind> kinds;
  for (const auto& f : c.frames) {
    kinds.push_back(f.kind);
    EXPECT_GE(f.arrived, before);
  }
  // The client's Pong to the service's Ping may come before or after its own Ping.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), LiveFrameKind::Pong), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), LiveFrameKind::Ping), 1);
  ASSERT_FALSE(c.frames.empty());
  EXPECT_EQ(c.frames.front().kind, LiveFrameKind::Text);
  EXPECT_EQ(c.frames.front().payload, R"({"type":"auth"})");
  EXPECT_EQ(c.frames.back().kind, LiveFrameKind::Close);
  // The comparison is strict, so two frames with the same arrival time still count as sorted.
  EXPECT_TRUE(std::is_sorted(c.frames.begin(), c.frames.end(),
                             [](const auto& a, const auto& b) { return a.arrived < b.arrived; }));
}

class UpgradeStatus : public ::testing::TestWithParam<unsigned> {};

TEST_P(UpgradeStatus, IsAnsweredInsteadOfSwitching) {
  // The lambda is called on the spot; it captures this to reach GetParam().
  auto service = start([this] {
    LiveScript script;
    script.upgrade_status = GetParam();
    return script;
  }());
  ASSERT_TRUE(service);
  PlainClient client(*service);
  websocket::response_type response;
  auto error = client.handshake(response);
  // Beast reports any status other than 101 this way, so the code itself is checked on the
  // response.
  EXPECT_EQ(error, websocket::error::upgrade_declined);
  EXPECT_EQ(response.result_int(), GetParam());
  ASSERT_TRUE(service->wait_for_closed(0, 5s));
  EXPECT_TRUE(service->connections()[0].frames.empty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, UpgradeStatus, ::testing::Values(401u, 402u, 403u, 429u, 500u),
                         [](const ::testing::TestParamInfo<unsigned>& case_info) {
                           // Names the cases by status, as in IsAnsweredInsteadOfSwitching/401,
                           // instead of by index.
                           return std::to_string(case_info.param);
                         });

TEST(FakeLiveService, ClosesByItselfAndTakesTheClientsAnswer) {
  auto service = start(opening_with({LiveAction::close(20ms)}));
  ASSERT_TRUE(service);
  PlainClient client(*service);
  websocket::response_type response;
  ASSERT_FALSE(client.handshake(response));
  beast::flat_buffer buffer;
  beast::error_code error;
  // On receiving a Close, read() sends one back and then reports closed. That reply is the single
  // frame the service records.
  client.ws().read(buffer, error);
  EXPECT_EQ(error, websocket::error::closed);
  ASSERT_TRUE(service->wait_for_closed(0, 5s));
  auto frames = service->connections()[0].frames;
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].kind, LiveFrameKind::Close);
}

TEST(FakeLiveService, CutsTheConnectionInTheMiddleOfAFrame) {
  auto service = start(opening_with({LiveAction::cut_mid_frame(300)}));
  ASSERT_TRUE(service);
  PlainClient client(*service);
  websocket::response_type response;
  ASSERT_FALSE(client.handshake(response));
  beast::flat_buffer buffer;
  beast::error_code error;
  client.ws().read(buffer, error);
  EXPECT_TRUE(error);
  // closed would mean that a Close frame had arrived; a cut stream has to fail in another way.
  EXPECT_NE(error, websocket::error::closed);
  // Part of the payload may already be in the buffer, but never the 300 bytes that the frame
  // announced.
  EXPECT_LT(buffer.size(), 300u);
}

TEST(FakeLiveService, NeverAnsweringTheUpgradeStillRecordsIt) {
  auto service = start([] {
    LiveScript script;
    script.never_answer_upgrade = true;
    return script;
  }());
  ASSERT_TRUE(service);
  PlainClient client(*service);
  http::request<http::empty_body> req{http::verb::get, "/live", 11};
  req.set(http::field::host, "127.0.0.1");
  // Written straight to the socket, because handshake() would block on an answer that never comes.
  http::write(beast::get_lowest_layer(client.ws()), req);
  EXPECT_TRUE(service->wait_until(
      [](const auto& all) { return all.size() == 1 && all[0].upgrade && all[0].open; }, 5s));
}

}  // namespace
}  // namespace hushmark::testing
