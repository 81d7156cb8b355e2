// The live connection against the loopback live service, plain and over TLS: the upgrade as
// sent, every way the upgrade and the authentication can end, the limits (shortened), a send
// that cannot finish, and the two ways a close can go.

#include "client/connection/live_connection.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/timeout.hpp"
#include "tests/client/connection/live_connection_test_support.hpp"
#include "tests/support/capture_log.hpp"
#include "tests/support/tinyproxy.hpp"

namespace hushmark::client {
namespace {

using namespace live_testing;
using Reason = RefusalReason;
using Result = LiveResult;

// Looks at one attempt from both ends: first what connect returned to the client, then what the
// service recorded of the upgrade request and the frames after it.
TEST_F(LiveConnectionTest, TheUpgradeCarriesOnlyWhatWebSocketNeedsThenTheAuthMessage) {
  auto service = start(answering(std::string(kOk)));
  ASSERT_TRUE(service);
  auto r = connect(service->url("/v1/live?lang=ru"));
  ASSERT_TRUE(r) << error_text(r);
  EXPECT_EQ(r->plan, (Plan{"pro", 120s}));
  // The service sends nothing about progress here, so the field has to stay empty instead of
  // holding a zero.
  EXPECT_FALSE(r->progress);

  auto connections = service->connections();
  ASSERT_EQ(connections.size(), 1u);
  const auto& upgrade = *connections[0].upgrade;
  EXPECT_EQ(upgrade.method, "GET");
  EXPECT_EQ(upgrade.target, "/v1/live?lang=ru");
  std::vector<std::string> names;
  for (const auto& [name, value] : upgrade.headers) {
    std::string lower = name;
    // Header names are case-insensitive in HTTP, so they are lowered before the comparison. The
    // lambda takes unsigned char because std::tolower is undefined for negative values, which a
    // plain char can hold.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    names.push_back(lower);
  }
  std::ranges::sort(names);
  // Sorting takes the order of the headers out of the test, but the whole list has to match. An
  // additional header, such as Origin or User-Agent, or a repeated one fails here just as a
  // missing one does.
  EXPECT_EQ(names, (std::vector<std::string>{"connection", "host", "sec-websocket-key",
                                             "sec-websocket-version", "upgrade"}));
  EXPECT_EQ(upgrade.header("Host"), "127.0.0.1:" + std::to_string(service->port()));
  EXPECT_EQ(upgrade.header("Upgrade"), "websocket");
  EXPECT_EQ(upgrade.header("Sec-WebSocket-Version"), "13");
  // Base64 writes 4 characters for each started group of 3 bytes: 16 bytes make 6 groups, so 24
  // characters with the padding.
  EXPECT_EQ(upgrade.header("Sec-WebSocket-Key")->size(), 24u);  // 16 bytes in base64

  // The ASSERT stops the test before frames[0] is read from an empty list.
  ASSERT_FALSE(connections[0].frames.empty());
  EXPECT_EQ(connections[0].frames[0].kind, LiveFrameKind::Text);
  EXPECT_EQ(connections[0].frames[0].payload, sample_auth().to_json());
}

// WebSocket asks for a newly chosen random key on each connection. Two attempts against the same
// service are compared, so a key kept in a constant or made once per process would show up as
// equal values.
TEST_F(LiveConnectionTest, EachAttemptSendsAFreshKey) {
  auto service = start(answering(std::string(kOk)));
  ASSERT_TRUE(service);
  ASSERT_TRUE(connect(service->url()));
  ASSERT_TRUE(connect(service->url()));
  auto connections = service->connections();
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_NE(connections[0].upgrade->header("Sec-WebSocket-Key"),
            connections[1].upgrade->header("Sec-WebSocket-Key"));
}

// One row of the table below: the HTTP status the service gives instead of accepting the upgrade,
// and the exact error value that connect has to return for it.
struct UpgradeCase {
  unsigned status;
  LiveConnectError error;
};

class UpgradeAnswered : public LiveConnectionTest,
                        public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(UpgradeAnswered, WithAStatusIsClassifiedByIt) {
  // The lambda needs no capture because GetParam is a static member function of the fixture.
  auto service = start(with([](LiveScript& s) { s.upgrade_status = GetParam().status; }));
  ASSERT_TRUE(service);
  auto r = connect(service->url());
  ASSERT_FALSE(r);
  // Compares the whole error value, so both the kind and the reason inside it have to match. The
  // text is added so that a failure can be read.
  EXPECT_EQ(r.error(), GetParam().error) << to_string(r.error());
}

// 401 and 403 share one reason, 402 and 429 have an error each, and 500 stands for a status
// without a meaning of its own, whose number is passed on as text. The status is also the test's
// name suffix, so a status may appear only once in this list: gtest requires unique names.
INSTANTIATE_TEST_SUITE_P(
    Statuses, UpgradeAnswered,
    ::testing::Values(UpgradeCase{401, {LiveConnectError::Refused{Reason{Reason::AuthExpired{}}}}},
                      UpgradeCase{403, {LiveConnectError::Refused{Reason{Reason::AuthExpired{}}}}},
                      UpgradeCase{402,
                                  {LiveConnectError::Refused{Reason{Reason::QuotaExceeded{}}}}},
                      UpgradeCase{429, {LiveConnectError::TooManyConnections{}}},
                      UpgradeCase{500, {LiveConnectError::ServerAnswered{"500"}}}),
    [](const ::testing::TestParamInfo<UpgradeCase>& i) { return std::to_string(i.param.status); });

// One row of the authentication table. Success and failure are both written as text, so a single
// string comparison covers them.
struct AuthCase {
  const char* name;
  LiveScript script;
  std::string outcome;  // "connected" or the error's text
  // Stands last with a default so that rows can leave it out. Just the row that waits for the
  // limit shortens it; the others get ample time, so a slow machine does not turn their outcome
  // into a timeout.
  std::chrono::steady_clock::duration answer = kAmple;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// AuthCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const AuthCase& c, std::ostream* os) {
  *os << c.name;
}

class Authentication : public LiveConnectionTest, public ::testing::WithParamInterface<AuthCase> {};

// The upgrade succeeds in each of these cases; what differs is what the service does after the
// auth message arrives.
TEST_P(Authentication, EndsAsTheServiceAnswers) {
  auto service = start(GetParam().script);
  ASSERT_TRUE(service);
  auto limits = ample_limits();
  limits.answer = GetParam().answer;
  auto r = connect(service->url(), limits);
  EXPECT_EQ(error_text(r), GetParam().outcome);
}

// Answers the first message with these actions.
LiveScript first_answer(std::vector<LiveAction> actions) {
  // The inner lambda keeps its own copy of the actions, because the service calls it after
  // first_answer has returned and its parameter is gone. Index 0 is the auth message; later
  // messages get an empty list, so nothing is answered to them.
  return with([&](LiveScript& s) {
    s.on_message = [actions](const LiveFrame&, std::size_t index) {
      return index == 0 ? actions : std::vector<LiveAction>{};
    };
  });
}

// The rows fall into groups. Frames that are not text are skipped until the answer comes. A
// refusal is named by its code, or by the server's message when the code is null. Text of another
// kind is a protocol fault and is quoted, with the JSON number 1 shown as 1.0. A Close, a cut
// stream and a cut inside a frame give the same text. The last row gets no answer at all and runs
// out its 300 ms.
INSTANTIATE_TEST_SUITE_P(
    Answers, Authentication,
    ::testing::Values(
        AuthCase{"Ok", answering(std::string(kOk)), "connected"},
        AuthCase{"BinaryAndPingBeforeTheAnswerAreSkipped",
                 first_answer({LiveAction::binary("\x01\x02"), LiveAction::ping(),
                               LiveAction::text(std::string(kOk))}),
                 "connected"},
        AuthCase{"RefusedByCode",
                 answering(R"({"type":"auth_error","code":"device_limit","message":""})"),
                 "refused: DeviceLimit"},
        AuthCase{"RefusedWithTheServersMessage",
                 answering(R"({"type":"auth_error","code":null,"message":"closed for today"})"),
                 R"(refused: Server("closed for today"))"},
        AuthCase{"QuotaExceeded", answering(R"({"type":"quota_exceeded"})"),
                 "refused: QuotaExceeded"},
        AuthCase{"AnythingElseIsAProtocolFault", answering(R"({"type":"progress","heard_sec":1})"),
                 "protocol: unexpected Progress { heard_sec: 1.0 }"},
        AuthCase{"CloseBeforeAnyText", first_answer({LiveAction::ping(), LiveAction::close()}),
                 "network: closed during auth"},
        AuthCase{"StreamEndsBeforeAnyText", first_answer({LiveAction::cut_tcp()}),
                 "network: closed during auth"},
        AuthCase{"StreamEndsInsideAFrame", first_answer({LiveAction::cut_mid_frame(300)}),
                 "network: closed during auth"},
        AuthCase{"NeverAnswered", LiveScript{}, "network: auth timeout", 300ms}),
    [](const ::testing::TestParamInfo<AuthCase>& i) { return std::string(i.param.name); });

// In 0x83 the high bit marks a final frame and the low four bits give opcode 3, which WebSocket
// leaves reserved; the second byte is a length of zero. The explicit size of 2 matters: built from
// the literal alone, the string would end before the zero byte.
TEST_F(LiveConnectionTest, AReadFailureDuringAuthCarriesTheLayersDescription) {
  // A frame with a reserved opcode breaks the protocol: the read fails.
  auto service = start(first_answer({LiveAction::raw(std::string("\x83\x00", 2))}));
  ASSERT_TRUE(service);
  auto r = connect(service->url());
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error().is_network());
  const auto text = to_string(r.error());
  // The wording belongs to the layer below and may change with it, so it is not pinned. The test
  // asks that it is neither of the connection's two fixed texts and that something follows the
  // prefix.
  EXPECT_NE(text, "network: closed during auth");
  EXPECT_NE(text, "network: auth timeout");
  EXPECT_GT(text.size(), std::string("network: ").size());
}

TEST_F(LiveConnectionTest, TheAnswerLimitStartsOnlyOnceTheAuthMessageIsSent) {
  // The upgrade takes longer than the whole answer limit; the answer still gets its full time.
  auto service = start(LiveScript{});
  ASSERT_TRUE(service);
  // Taken before connect, so this span covers the upgrade as well as the wait for the answer. It
  // can only be longer than the limit, never shorter.
  const auto started = std::chrono::steady_clock::now();
  auto r = connect(service->url(),
                   {.connect = kAmple, .send = kAmple, .answer = 300ms, .close = kAmple});
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(error_text(r), "network: auth timeout");
  // The frame may still be on its way into the service's record when connect returns, so the test
  // waits for it before reading frames[0].
  ASSERT_TRUE(service->wait_for_frames(0, 1, kAmple));
  const auto sent_at = service->connections()[0].frames[0].arrived;
  // The arrival is stamped by the service, which may happen slightly after the client has started
  // its limit. The 50 ms allow for that gap: at least 250 ms have to lie between the arrival and
  // now.
  EXPECT_GE(std::chrono::steady_clock::now() - sent_at, 300ms - 50ms);
  EXPECT_GE(took, 300ms);
  // The connection was released without a Close.
  ASSERT_TRUE(service->wait_for_closed(0, kAmple));
  // Read after the service has seen the connection end, when no further frame can arrive. Read
  // earlier, a late Close could be missed.
  const auto frames = service->connections()[0].frames;
  for (const auto& f : frames) EXPECT_NE(f.kind, LiveFrameKind::Close);
}

// The parameter is a pair: the name of the case, and the script that makes the service fall silent
// during the connect step.
class ConnectStep : public LiveConnectionTest,
                    public ::testing::WithParamInterface<std::pair<const char*, LiveScript>> {};

// Only the connect limit is short, so a timeout after 300 ms can come from no other limit. The two
// cases show that the one limit covers the wait for the upgrade's answer whether or not the
// service reads the request.
TEST_P(ConnectStep, ThatNeverEndsRunsOutAsConnectTimeout) {
  auto service = start(GetParam().second);
  ASSERT_TRUE(service);
  const auto started = std::chrono::steady_clock::now();
  auto r = connect(service->url(),
                   {.connect = 300ms, .send = kAmple, .answer = kAmple, .close = kAmple});
  EXPECT_EQ(error_text(r), "network: connect timeout");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

INSTANTIATE_TEST_SUITE_P(
    Silences, ConnectStep,
    ::testing::Values(std::pair{"TcpAcceptedButNothingRead",
                                with([](LiveScript& s) { s.never_read = true; })},
                      std::pair{"UpgradeReadButNeverAnswered",
                                with([](LiveScript& s) { s.never_answer_upgrade = true; })}),
    [](const auto& i) { return std::string(i.param.first); });

TEST_F(LiveConnectionTest, ARefusedTcpConnectionIsTheLayersOwnFailureNotATimeout) {
  std::string url;
  {
    // The service lives only inside this block. Its address is copied out first, and leaving the
    // block destroys the service, so the port is known but closed.
    auto service = start(LiveScript{});
    ASSERT_TRUE(service);
    url = service->url();
  }  // nothing listens there any more
  auto r = connect(url);
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error().is_network());
  // "cannot connect to 127.0.0.1:PORT: " and the layer's own words.
  const std::string prefix = "network: cannot connect to " + url.substr(5, url.find("/live") - 5);
  EXPECT_TRUE(to_string(r.error()).starts_with(prefix + ": ")) << to_string(r.error());
  EXPECT_GT(to_string(r.error()).size(), prefix.size() + 2);
}

TEST_F(LiveConnectionTest, AnUnusableUrlIsANetworkFailure) {
  // Each URL is unusual in its own way: a scheme that is not WebSocket, no host, a port above
  // 65535, an IPv6 bracket that is not closed, and a user name before the host. The test asks for
  // the kind of error, not its wording.
  for (const char* url : {"http://127.0.0.1/live", "ws://", "ws://127.0.0.1:99999/x", "ws://[::1/x",
                          "wss://user@127.0.0.1/x"}) {
    auto r = connect(url);
    ASSERT_FALSE(r) << url;
    EXPECT_TRUE(r.error().is_network()) << url << ": " << to_string(r.error());
  }
}

TEST_F(LiveConnectionTest, LoopbackNeverGoesThroughAProxy) {
  auto service = start(answering(std::string(kOk)));
  ASSERT_TRUE(service);
  // Nothing listens at the proxy's address: a connection through it would fail.
  for (const char* name :
       {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
    env_.set(name, "http://127.0.0.1:9");
  // Both spellings of each variable were set, so the result does not depend on which of them is
  // looked up. Reaching the service at all is the proof that the proxy was passed over.
  auto r = connect(service->url());
  EXPECT_TRUE(r) << error_text(r);
}

// Runs in two halves against the same service: first the proxy has to be used, then NO_PROXY has
// to switch it off while HTTP_PROXY is still set.
TEST_F(LiveConnectionTest, OtherHostsGoThroughTheProxyOfTheEnvironmentUnlessNoProxyNamesThem) {
  auto started_proxy = hushmark::testing::Tinyproxy::start();
  ASSERT_TRUE(started_proxy) << started_proxy.error();
  auto& proxy = *started_proxy;
  auto far = start(answering(std::string(kOk)), {.bind_address = "127.0.0.2", .tls = std::nullopt});
  ASSERT_TRUE(far);
  env_.set("HTTP_PROXY", proxy->url());
  auto r = connect(far->url());
  ASSERT_TRUE(r) << error_text(r) << "\n" << proxy->log_text();
  // A proxy carries a WebSocket through a CONNECT tunnel, and the proxy's log line with host and
  // port shows that this service was the target.
  const std::string tunnel = "CONNECT 127.0.0.2:" + std::to_string(far->port());
  EXPECT_TRUE(proxy->wait_for_log(tunnel, 3s)) << proxy->log_text();
  // Through the tunnel the upgrade is the same as without it.
  EXPECT_EQ(far->connections()[0].upgrade->header("Host"),
            "127.0.0.2:" + std::to_string(far->port()));
  // The same count as in the list of the first test: nothing meant for the proxy slips into the
  // request that the service sees.
  EXPECT_EQ(far->connections()[0].upgrade->headers.size(), 5u);

  env_.set("NO_PROXY", "127.0.0.2");
  // Remembers how long the log is now. The search below starts at this offset, so the CONNECT line
  // of the first half is not mistaken for a new one.
  const auto before = proxy->log_text().size();
  r = connect(far->url());
  ASSERT_TRUE(r) << error_text(r);
  EXPECT_EQ(proxy->log_text().find(tunnel, before), std::string::npos) << proxy->log_text();
}

class Tls : public LiveConnectionTest {
 protected:
  // Gives most TLS tests a short call with a default script. It also hides the base class's
  // function of the same name, so a test that needs another bind address has to call
  // LiveConnectionTest::start_tls by its full name.
  std::unique_ptr<FakeLiveService> start_tls(std::vector<std::string> names,
                                             LiveScript script = answering(std::string(kOk))) {
    return LiveConnectionTest::start_tls(std::move(names), std::move(script));
  }
};

// The certificate names both the address and localhost, so each of the two hosts used below finds
// its own entry.
TEST_F(Tls, ConnectsWithTheTestCaTrustedThroughSslCertFile) {
  auto service = start_tls({"DNS:localhost", "IP:127.0.0.1"});
  ASSERT_TRUE(service);
  // Not trusted yet: the system roots do not know the test CA.
  auto r = connect(service->url());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_network()) << error_text(r);

  // The variable is set between two attempts in the same process, so the trusted roots have to be
  // read for each attempt. Roots loaded once and kept would make the next connect fail.
  env_.set("SSL_CERT_FILE", ca_file_);
  r = connect(service->url());
  ASSERT_TRUE(r) << error_text(r);
  r = connect(service->url_with_host("localhost"));
  ASSERT_TRUE(r) << error_text(r);
  // The last record is read because earlier attempts may have left records of their own. The Host
  // header follows the name in the URL, not the address it resolves to.
  EXPECT_EQ(service->connections().back().upgrade->header("Host"),
            "localhost:" + std::to_string(service->port()));
}

TEST_F(Tls, RefusesACertificateForAnotherHostName) {
  auto service = start_tls({"DNS:elsewhere.test"});
  ASSERT_TRUE(service);
  // The CA is trusted here, which leaves the host name as the reason for the refusal. Without this
  // line the test would pass for the wrong reason.
  env_.set("SSL_CERT_FILE", ca_file_);
  for (const char* host : {"127.0.0.1", "localhost"}) {
    auto r = connect(service->url_with_host(host));
    ASSERT_FALSE(r) << host;
    EXPECT_TRUE(r.error().is_network()) << error_text(r);
  }
  // No upgrade was recorded, so the client gave up during the handshake and the auth message,
  // which follows the upgrade, was not sent either.
  for (const auto& c : service->connections()) EXPECT_FALSE(c.upgrade);
}

// The same silences as over plain TCP, each at the step where TLS stands: a service that
// takes the TCP connection and never answers the TLS handshake runs out the connect limit, one
// that never answers the authentication the answer limit.
struct TlsSilence {
  const char* name;
  LiveScript script;
  // Each row shortens one limit to 300 ms and leaves the others ample, so the time taken tells
  // which limit ran out.
  LiveConnectionLimits limits;
  std::string outcome;
};

class TlsSilences : public Tls, public ::testing::WithParamInterface<TlsSilence> {};

TEST_P(TlsSilences, RunOutTheirLimit) {
  auto service = start_tls({"IP:127.0.0.1"}, GetParam().script);
  ASSERT_TRUE(service);
  env_.set("SSL_CERT_FILE", ca_file_);
  const auto started = std::chrono::steady_clock::now();
  auto r = connect(service->url(), GetParam().limits);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(error_text(r), GetParam().outcome);
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, kAmple / 2);  // not another limit
}

// The first two rows stall at different points, in the handshake and after it, yet run out the
// same limit: connect covers TCP, TLS and the upgrade together. In the third row the upgrade
// succeeds, so the answer limit takes over.
INSTANTIATE_TEST_SUITE_P(
    Steps, TlsSilences,
    ::testing::Values(
        TlsSilence{"TcpAcceptedButTheHandshakeNeverAnswered",
                   with([](LiveScript& s) { s.never_read = true; }),
                   {.connect = 300ms, .send = kAmple, .answer = kAmple, .close = kAmple},
                   "network: connect timeout"},
        TlsSilence{"UpgradeReadButNeverAnswered",
                   with([](LiveScript& s) { s.never_answer_upgrade = true; }),
                   {.connect = 300ms, .send = kAmple, .answer = kAmple, .close = kAmple},
                   "network: connect timeout"},
        TlsSilence{"AuthenticationNeverAnswered",
                   LiveScript{},
                   {.connect = kAmple, .send = kAmple, .answer = 300ms, .close = kAmple},
                   "network: auth timeout"}),
    [](const ::testing::TestParamInfo<TlsSilence>& i) { return std::string(i.param.name); });

// 127.0.0.2 is loopback to the kernel but not to the proxy rule, so a wss URL there goes
// through the proxy as any other host would: TLS runs inside the tunnel, to the service.
TEST_F(Tls, GoesThroughTheHttpsProxyOfTheEnvironment) {
  auto started_proxy = hushmark::testing::Tinyproxy::start();
  ASSERT_TRUE(started_proxy) << started_proxy.error();
  auto& proxy = *started_proxy;
  auto far =
      LiveConnectionTest::start_tls({"IP:127.0.0.2"}, answering(std::string(kOk)), "127.0.0.2");
  ASSERT_TRUE(far);
  env_.set("SSL_CERT_FILE", ca_file_);
  // The plain-HTTP proxy is not the one for wss: nothing listens there.
  env_.set("HTTP_PROXY", "http://127.0.0.1:9");
  env_.set("HTTPS_PROXY", proxy->url());
  auto r = connect(far->url());
  ASSERT_TRUE(r) << error_text(r) << "\n" << proxy->log_text();
  EXPECT_FALSE(r->connection.broken());
  EXPECT_TRUE(proxy->wait_for_log("CONNECT 127.0.0.2:" + std::to_string(far->port()), 3s))
      << proxy->log_text();
  auto connections = far->connections();
  ASSERT_EQ(connections.size(), 1u);
  // The service sees its own address as Host, not that of the proxy that carried the bytes.
  EXPECT_EQ(connections[0].upgrade->header("Host"), "127.0.0.2:" + std::to_string(far->port()));
  ASSERT_FALSE(connections[0].frames.empty());
  EXPECT_EQ(connections[0].frames[0].payload, sample_auth().to_json());

  // The certificate is still checked against the service's name, not the proxy's.
  auto other = LiveConnectionTest::start_tls({"DNS:elsewhere.test"}, answering(std::string(kOk)),
                                             "127.0.0.2");
  ASSERT_TRUE(other);
  // Set again so that the variable holds the current ca_file_ after the second start. If the CA
  // were not trusted, the refusal below would say nothing about the name.
  env_.set("SSL_CERT_FILE", ca_file_);
  r = connect(other->url());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_network()) << error_text(r);
  for (const auto& c : other->connections()) EXPECT_FALSE(c.upgrade);
}

// A name under the reserved .invalid domain never resolves. Without a proxy the failure is the
// resolver's, named as such and long before the connect limit; through a proxy the name is
// the proxy's to resolve, and its refusal of the tunnel is the failure.
TEST_F(LiveConnectionTest, AHostThatCannotBeResolvedFailsAtOnceSayingSo) {
  // Covers both schemes, with and without a port. The port may not appear in the message, which
  // names just the host.
  for (const char* url : {"ws://nowhere.invalid/live", "wss://nowhere.invalid:8443/live"}) {
    const auto started = std::chrono::steady_clock::now();
    auto r = connect(url, ample_limits());
    ASSERT_FALSE(r) << url;
    ASSERT_TRUE(r.error().is_network()) << url;
    const std::string text = to_string(r.error());
    EXPECT_TRUE(text.starts_with("network: cannot resolve nowhere.invalid: ")) << text;
    EXPECT_GT(text.size(), std::string("network: cannot resolve nowhere.invalid: ").size());
    EXPECT_LT(std::chrono::steady_clock::now() - started, kAmple / 2) << url;
  }

  auto started_proxy = hushmark::testing::Tinyproxy::start();
  ASSERT_TRUE(started_proxy) << started_proxy.error();
  auto& proxy = *started_proxy;
  env_.set("HTTP_PROXY", proxy->url());
  // The client must not resolve the name itself here: if it did, the error would be the resolver's
  // instead of the proxy's answer.
  auto r = connect("ws://nowhere.invalid:8080/live");
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error().is_network());
  EXPECT_TRUE(to_string(r.error()).starts_with("network: proxy: the proxy answered "))
      << to_string(r.error());
  EXPECT_TRUE(proxy->wait_for_log("nowhere.invalid", 3s)) << proxy->log_text();
}

TEST_F(LiveConnectionTest, AStalledSendEndsInSendTimeoutAndTheConnectionIsNotUsedAgain) {
  auto service = start(answering(std::string(kOk), {LiveAction::stop_reading()}));
  ASSERT_TRUE(service);
  // The auth message goes out under the same send limit: not as short as a limit under test.
  auto r =
      connect(service->url(), {.connect = kAmple, .send = 2s, .answer = kAmple, .close = kAmple});
  ASSERT_TRUE(r) << error_text(r);
  auto& connection = r->connection;

  // The service reads nothing more: the socket buffers fill and a send cannot finish. Each
  // message borrows a buffer of its own, freed the moment its send returns: under
  // AddressSanitizer a write still reading it afterwards would be caught.
  std::optional<LiveConnectError> failed;
  int sent = 0;
  // Each message is 1 MiB, so the loop offers up to 256 MiB, far more than socket buffers usually
  // hold. The early sends may succeed; the loop stops at the first that fails.
  for (; sent < 256 && !failed; ++sent) {
    auto bytes = std::make_unique<std::vector<std::byte>>(1 << 20, std::byte{'a'});
    const auto started = std::chrono::steady_clock::now();
    auto s = run(send_with_timeout(connection, OutgoingMessage::binary_view(*bytes)));
    bytes.reset();
    if (!s) {
      failed = s.error();
      // Looser than the 2 s limit on purpose of the check: it shows that the send waited for room
      // instead of failing at once.
      EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    }
  }
  ASSERT_TRUE(failed) << "every send finished";
  EXPECT_EQ(to_string(*failed), "network: send timeout");
  EXPECT_TRUE(connection.broken());

  // Never written again: the TCP connection is already cut, so the reader ends at once.
  auto again = run(send_with_timeout(connection, OutgoingMessage::ping()));
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().is_network());
  // Frames that arrived before the cut may still be queued, so the loop reads past them until it
  // meets Ended or gets nothing.
  auto until_ended = [](LiveConnection* c) -> asio::awaitable<std::optional<IncomingFrame>> {
    for (;;) {
      auto frame = co_await c->receive();
      if (!frame || frame->kind == IncomingFrame::Kind::Ended) co_return frame;
    }
  };
  // The lambda captures by reference and is called on the spot. Its closure lives until the end of
  // the full expression, which includes run, so the captures stay valid while the coroutine uses
  // them.
  auto ended = run([&]() -> asio::awaitable<std::optional<IncomingFrame>> {
    auto got = co_await with_timeout(until_ended(&connection), kAmple);
    // Folds two results into one: a wait that ran out and a stream that gave no Ended both come
    // back empty, and the ASSERT below fails for either.
    co_return got ? *got : std::nullopt;
  }());
  ASSERT_TRUE(ended) << "the connection was kept open";
  EXPECT_EQ(ended->kind, IncomingFrame::Kind::Ended);
  // No Close goes out on it, and no warning either.
  hushmark::testing::CaptureLog log;
  run(close_gracefully(std::move(r->connection)));
  EXPECT_TRUE(log.records().empty());
}

// A send that loses a race (a caller with a shorter limit of its own) ends as soon as its
// caller stops waiting, not at the send limit: the connection is cut, and the write reading the
// borrowed bytes has ended by then.
TEST_F(LiveConnectionTest, ACancelledSendCutsTheConnectionAndEndsAtOnce) {
  auto service = start(answering(std::string(kOk), {LiveAction::stop_reading()}));
  ASSERT_TRUE(service);
  auto r =
      connect(service->url(), {.connect = kAmple, .send = 10s, .answer = kAmple, .close = kAmple});
  ASSERT_TRUE(r) << error_text(r);
  // Has three outcomes: empty when the 100 ms of the caller ran out first, true when the send
  // finished, false when the send itself failed.
  auto raced = [](LiveConnection* c,
                  std::span<const std::byte> bytes) -> asio::awaitable<std::optional<bool>> {
    auto sent =
        co_await with_timeout(send_with_timeout(*c, OutgoingMessage::binary_view(bytes)), 100ms);
    if (!sent) co_return std::nullopt;  // the caller's limit came first
    co_return sent->has_value();
  };
  // Starts as true so that the loop is entered. An empty value, the outcome the test is after,
  // ends the loop, and false stops the test at the ASSERT.
  std::optional<bool> outcome = true;
  std::chrono::steady_clock::duration took{};
  for (int i = 0; i < 256 && outcome; ++i) {
    ASSERT_TRUE(*outcome) << "a send failed before its caller gave up";
    auto bytes = std::make_unique<std::vector<std::byte>>(1 << 20, std::byte{'c'});
    const auto started = std::chrono::steady_clock::now();
    outcome = run(raced(&r->connection, *bytes));
    // Overwritten in each round, so after the loop it holds the time of the send that was given
    // up.
    took = std::chrono::steady_clock::now() - started;
    bytes.reset();
  }
  ASSERT_FALSE(outcome) << "every send finished";
  EXPECT_LT(took, 5s);  // not the 10 s send limit
  EXPECT_TRUE(r->connection.broken());
  auto again = run(send_with_timeout(r->connection, OutgoingMessage::ping()));
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().is_network());
  // Cut: the reader ends at once (the service, reading nothing, cannot tell).
  auto ended = run([&]() -> asio::awaitable<bool> {
    for (;;) {
      auto frame = co_await with_timeout(r->connection.receive(), kAmple);
      // There are two optionals here: the outer one is empty when the wait ran out, the inner one
      // when receive had no frame. Neither counts as a proper end.
      if (!frame || !*frame) co_return false;
      if ((*frame)->kind == IncomingFrame::Kind::Ended) co_return true;
    }
  }());
  EXPECT_TRUE(ended);
}

TEST_F(LiveConnectionTest, FramesCanBePolledAndWaitedForWithoutTakingThem) {
  // The Close comes 100 ms after the text, which leaves time to look at the text while the stream
  // is still open.
  auto service =
      start(answering(std::string(kOk), {LiveAction::text(R"({"type":"progress","heard_sec":2})"),
                                         LiveAction::close(100ms)}));
  ASSERT_TRUE(service);
  auto r = connect(service->url());
  ASSERT_TRUE(r) << error_text(r);
  auto& connection = r->connection;
  // A wait that loses a race takes nothing with it.
  auto lost = run([&]() -> asio::awaitable<bool> {
    // With a limit of 0 ms either side may win, as the frame may already be there. The result is
    // therefore ignored; what counts is that the frame can still be taken below.
    co_return co_await with_timeout(connection.wait_frame(), 0ms);
  }());
  (void)lost;
  ASSERT_TRUE(run(with_timeout(connection.wait_frame(), 2s)));
  ASSERT_TRUE(connection.frame_ready());
  auto text = connection.try_receive();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->payload, R"({"type":"progress","heard_sec":2})");
  // The service's Close ends the stream: its Ended, then nothing, with the poll still ready.
  ASSERT_TRUE(run(with_timeout(connection.wait_frame(), 2s)));
  auto end = connection.try_receive();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->kind, IncomingFrame::Kind::Ended);
  ASSERT_TRUE(run(with_timeout(connection.wait_frame(), 2s)));
  // Ready means that try_receive can be called without waiting, not that it will yield a frame.
  // After the end it stays ready and yields nothing, so a loop that waits for frames has to treat
  // the empty result as the end.
  EXPECT_TRUE(connection.frame_ready());
  EXPECT_FALSE(connection.try_receive());
}

TEST_F(LiveConnectionTest, SendsPingsAndBinaryAndReceivesWhatComesAfterTheAnswer) {
  auto service = start(
      answering(std::string(kOk), {LiveAction::text(R"({"type":"progress","heard_sec":2})")}));
  ASSERT_TRUE(service);
  auto r = connect(service->url());
  ASSERT_TRUE(r) << error_text(r);
  ASSERT_TRUE(run(send_with_timeout(r->connection, OutgoingMessage::binary("\xfe\xff"))));
  ASSERT_TRUE(run(send_with_timeout(r->connection, OutgoingMessage::ping())));
  // binary_view does not own its bytes, so this vector has to outlive the send. The zero in the
  // middle would cut the payload short if it were handled as a C string.
  const std::vector<std::byte> borrowed{std::byte{0x01}, std::byte{0x00}, std::byte{0x80}};
  ASSERT_TRUE(run(send_with_timeout(r->connection, OutgoingMessage::binary_view(borrowed))));
  auto next = [&]() -> asio::awaitable<std::optional<IncomingFrame>> {
    co_return co_await r->connection.receive();
  };
  auto text = run(next());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->kind, IncomingFrame::Kind::Text);
  EXPECT_EQ(text->payload, R"({"type":"progress","heard_sec":2})");
  // The progress text was sent along with the answer, before the ping arrived, so the pong comes
  // second.
  auto pong = run(next());
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->kind, IncomingFrame::Kind::Pong);
  // Four frames are expected: the auth message at index 0, then the binary, the ping and the
  // borrowed binary in the order they were sent.
  ASSERT_TRUE(service->wait_for_frames(0, 4, kAmple));
  auto frames = service->connections()[0].frames;
  EXPECT_EQ(frames[1].kind, LiveFrameKind::Binary);
  EXPECT_EQ(frames[1].payload, "\xfe\xff");
  EXPECT_EQ(frames[2].kind, LiveFrameKind::Ping);
  EXPECT_EQ(frames[3].kind, LiveFrameKind::Binary);
  EXPECT_EQ(frames[3].payload, std::string("\x01\x00\x80", 3));
}

TEST_F(LiveConnectionTest, CloseGracefullyEndsQuietlyWhenTheServiceConfirms) {
  auto service = start(answering(std::string(kOk)));
  ASSERT_TRUE(service);
  auto r = connect(service->url());
  ASSERT_TRUE(r) << error_text(r);
  // Capturing starts after connect, so just the records written during the close are counted.
  hushmark::testing::CaptureLog log;
  run(close_gracefully(std::move(r->connection)));
  EXPECT_TRUE(log.records().empty());
  ASSERT_TRUE(service->wait_for_closed(0, kAmple));
  auto frames = service->connections()[0].frames;
  ASSERT_FALSE(frames.empty());
  // The Close is the last frame the service got, and its empty payload means that it carries no
  // status code.
  EXPECT_EQ(frames.back().kind, LiveFrameKind::Close);
  EXPECT_EQ(frames.back().payload, "");
}

TEST_F(LiveConnectionTest, CloseGracefullyWarnsWhenTheServiceDoesNotConfirmInTime) {
  // A service that has stopped reading does not see the Close and so cannot confirm it. Just the
  // close limit is short, so the wait below is that one.
  auto service = start(answering(std::string(kOk), {LiveAction::stop_reading()}));
  ASSERT_TRUE(service);
  auto r = connect(service->url(),
                   {.connect = kAmple, .send = kAmple, .answer = kAmple, .close = 300ms});
  ASSERT_TRUE(r) << error_text(r);
  hushmark::testing::CaptureLog log;
  const auto started = std::chrono::steady_clock::now();
  run(close_gracefully(std::move(r->connection)));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  auto records = log.records();
  // Exactly one warning is expected. Its level, target and text are pinned, so a change of wording
  // has to be made here and in the RealLimits test too.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, log::Level::Warn);
  EXPECT_EQ(records[0].target, "client::connection");
  EXPECT_EQ(records[0].message, "the server did not confirm the end of the session in time");
}

TEST_F(LiveConnectionTest, CloseGracefullyOnAConnectionTheServiceCutEndsAtOnceWithoutAWarning) {
  auto service = start(answering(std::string(kOk), {LiveAction::cut_tcp()}));
  ASSERT_TRUE(service);
  auto r = connect(service->url());
  ASSERT_TRUE(r) << error_text(r);
  // Waits until the client itself has seen the end. Without this step the close could start before
  // the cut arrives, and the test would cover a different case.
  auto ended = run([&]() -> asio::awaitable<std::optional<IncomingFrame>> {
    co_return co_await r->connection.receive();
  }());
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->kind, IncomingFrame::Kind::Ended);
  hushmark::testing::CaptureLog log;
  const auto started = std::chrono::steady_clock::now();
  run(close_gracefully(std::move(r->connection)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, kAmple / 2);  // not the close limit
  EXPECT_TRUE(log.records().empty());
}

// Each limit once at the value a session really uses (LiveConnectionLimits' defaults); every
// other test sets its own.
class RealLimits : public LiveConnectionTest {
 protected:
  // Empty braces leave each field at its default. The comparisons below use these fields instead
  // of repeated numbers, but the test names still spell the seconds out.
  static constexpr LiveConnectionLimits kReal{};
};

TEST_F(RealLimits, ConnectRunsOutAfterTenSeconds) {
  auto service = start(with([](LiveScript& script) { script.never_read = true; }));
  ASSERT_TRUE(service);
  const auto started = std::chrono::steady_clock::now();
  auto r = connect(service->url(), kReal);
  EXPECT_EQ(error_text(r), "network: connect timeout");
  // Just a lower bound is checked, so a slow machine cannot fail the test. It really waits out the
  // whole limit.
  EXPECT_GE(std::chrono::steady_clock::now() - started, kReal.connect);
}

TEST_F(RealLimits, TheAnswerRunsOutFifteenSecondsAfterTheAuthMessage) {
  auto service = start(LiveScript{});
  ASSERT_TRUE(service);
  auto r = connect(service->url(), kReal);
  EXPECT_EQ(error_text(r), "network: auth timeout");
  ASSERT_TRUE(service->wait_for_frames(0, 1, kAmple));
  // The margin is the same as for the shortened limit: with 15 s, at least 14.95 s have to lie
  // between the arrival and now.
  EXPECT_GE(std::chrono::steady_clock::now() - service->connections()[0].frames[0].arrived,
            kReal.answer - 50ms);
}

TEST_F(RealLimits, AStalledSendRunsOutAfterFourSeconds) {
  auto service = start(answering(std::string(kOk), {LiveAction::stop_reading()}));
  ASSERT_TRUE(service);
  auto r = connect(service->url(), kReal);
  ASSERT_TRUE(r) << error_text(r);
  const std::string chunk(1 << 20, 'a');
  for (int sent = 0; sent < 256; ++sent) {
    const auto started = std::chrono::steady_clock::now();
    auto s = run(send_with_timeout(r->connection, OutgoingMessage::binary(chunk)));
    // Sends that still fit into the buffers are passed over. The first failure is checked and
    // leaves the test through the return, so the line after the loop is reached only if all 256
    // sends succeed.
    if (s) continue;
    EXPECT_EQ(to_string(s.error()), "network: send timeout");
    EXPECT_GE(std::chrono::steady_clock::now() - started, kReal.send);
    return;
  }
  ADD_FAILURE() << "every send finished";
}

TEST_F(RealLimits, AnUnconfirmedCloseWarnsAfterTwoSeconds) {
  auto service = start(answering(std::string(kOk), {LiveAction::stop_reading()}));
  ASSERT_TRUE(service);
  // Uses the real limits for the connect and the auth message as well, which a responsive loopback
  // service answers well within them.
  auto r = connect(service->url(), kReal);
  ASSERT_TRUE(r) << error_text(r);
  hushmark::testing::CaptureLog log;
  const auto started = std::chrono::steady_clock::now();
  run(close_gracefully(std::move(r->connection)));
  EXPECT_GE(std::chrono::steady_clock::now() - started, kReal.close);
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].message, "the server did not confirm the end of the session in time");
}

}  // namespace
}  // namespace hushmark::client
