// The API client over real TLS (a CA made for the test, trusted through SSL_CERT_FILE) and
// through a real proxy (tinyproxy on loopback).

#include <gtest/gtest.h>

#include "client/api/api.hpp"
#include "client/api/proxy_settings.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/runtime_test.hpp"
#include "tests/support/test_certificates.hpp"
#include "tests/support/tinyproxy.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using testing::FakeService;
using testing::FakeServiceOptions;
using testing::json_response;

// The base fixture supplies env_ and run. Tests here change the environment between requests, so
// no client is kept as a member; a shared one could hold on to settings from before a change.
class NetTest : public testing::RuntimeTest {
 protected:
  // Builds a new client for each call, so that the environment as it stands at that moment
  // applies. A failure to create the client and a failure of the request come back through the
  // same error type, which lets a test check either with one comparison. The client is a local and
  // lives until run has returned the result.
  std::expected<QuotaInfo, ApiError> quota_at(const std::string& base_url) {
    auto api = Api::create(base_url, "agent/1", {.request_timeout = 5s, .connect_timeout = 5s});
    if (!api) return std::unexpected(api.error());
    return run((*api)->quota("t"));
  }
};

TEST_F(NetTest, HttpsWithTheTestCaTrustedThroughSslCertFile) {
  // Both names are needed: the requests below reach the same service once by its address and once
  // as localhost, and the host name check compares each with this list.
  auto certs = testing::TestCertificates::create({"DNS:localhost", "IP:127.0.0.1"});
  ASSERT_TRUE(certs) << certs.error();
  auto started = FakeService::create(FakeServiceOptions{.tls = certs->server_files()});
  ASSERT_TRUE(started) << started.error();
  auto& service = *started;
  service->respond("GET", "/api/v1/live/quota", json_response(200, R"({"tier":"tls"})"));

  // Not trusted yet: the system roots do not know the test CA.
  auto q = quota_at(service->origin() + "/api/v1");
  // A failed handshake leaves no HTTP status to map, so it shows up as the service being
  // unavailable.
  ASSERT_FALSE(q);
  EXPECT_EQ(q.error().kind, ApiError::Kind::ServiceUnavailable);

  // The service and its certificate stay the same, so the trust setting alone explains the
  // different outcome.
  env_.set("SSL_CERT_FILE", certs->ca_file());
  q = quota_at(service->origin() + "/api/v1");
  ASSERT_TRUE(q) << to_string(q.error());
  EXPECT_EQ(q->tier, "tls");
  q = quota_at(service->origin_with_host("localhost") + "/api/v1");
  ASSERT_TRUE(q) << to_string(q.error());

  // A certificate folder (hashed names, as `openssl rehash` makes them) works the same way.
  env_.unset("SSL_CERT_FILE");
  testing::TempDir roots;
  const std::string command = "cp '" + certs->ca_file() + "' '" + roots.file("test-ca.pem") +
                              "' && openssl rehash '" + roots.path().string() + "' >/dev/null 2>&1";
  // OpenSSL looks a CA up in a folder by a file name made from the hash of its subject. A plain
  // copy of the PEM file would not be found, hence the rehash step, which needs the openssl
  // command on the machine running the test.
  ASSERT_EQ(std::system(command.c_str()), 0);
  // SSL_CERT_FILE was unset above; left in place, it could make this request succeed without the
  // folder being read.
  env_.set("SSL_CERT_DIR", roots.path().string());
  q = quota_at(service->origin() + "/api/v1");
  ASSERT_TRUE(q) << to_string(q.error());
}

TEST_F(NetTest, HttpsRejectsACertificateForAnotherHostName) {
  auto certs = testing::TestCertificates::create({"DNS:elsewhere.test"});
  ASSERT_TRUE(certs) << certs.error();
  auto started = FakeService::create(FakeServiceOptions{.tls = certs->server_files()});
  ASSERT_TRUE(started) << started.error();
  auto& service = *started;
  service->respond("GET", "/api/v1/live/quota", json_response(200, "{}"));
  // With the CA trusted, the name mismatch is the one reason left for the refusal, as the
  // certificate covers only elsewhere.test.
  env_.set("SSL_CERT_FILE", certs->ca_file());
  auto q = quota_at(service->origin() + "/api/v1");
  ASSERT_FALSE(q);
  EXPECT_EQ(q.error().kind, ApiError::Kind::ServiceUnavailable);
  // The count shows that the client stopped during the handshake: no request for the quota reached
  // the service.
  EXPECT_EQ(service->count("GET", "/api/v1/live/quota"), 0u);
}

TEST(LoopbackRule, Prefixes) {
  EXPECT_TRUE(is_loopback_base_url("http://127.0.0.1:5001/api/v1"));
  EXPECT_TRUE(is_loopback_base_url("https://localhost/api"));
  EXPECT_TRUE(is_loopback_base_url("http://[::1]:80/x"));
  EXPECT_TRUE(is_loopback_base_url("http://127.0.0.10/x"));
  EXPECT_TRUE(is_loopback_base_url("localhost:80"));
  EXPECT_FALSE(is_loopback_base_url("http://LOCALHOST/x"));
  EXPECT_FALSE(is_loopback_base_url("http://127.0.0.2/x"));
  EXPECT_FALSE(is_loopback_base_url("ws://127.0.0.1/x"));
}

TEST(ProxySettingsEnv, UpperAndLowerCaseAndSchemes) {
  testing::EnvGuard env;
  env.clear_proxy_and_certificates();
  env.set("http_proxy", "http://p-lower:1")
      .set("HTTPS_PROXY", "http://p-secure:2")
      .set("ALL_PROXY", "http://p-all:3");
  // A scheme's own variable goes before ALL_PROXY, so p-all is not used until HTTPS_PROXY is gone.
  auto s = ProxySettings::from_env("https://api.test/api/v1");
  EXPECT_EQ(s.proxy_for("http://a.test/"), "http://p-lower:1");
  EXPECT_EQ(s.proxy_for("https://a.test/"), "http://p-secure:2");
  env.unset("HTTPS_PROXY");
  s = ProxySettings::from_env("https://api.test/api/v1");
  EXPECT_EQ(s.proxy_for("https://a.test/"), "http://p-all:3");
  // The base URL decides for the whole settings object: once it is loopback, even a.test gets no
  // proxy, although http_proxy is still set.
  s = ProxySettings::from_env("http://localhost:5001/api/v1");
  EXPECT_TRUE(s.disabled);
  EXPECT_EQ(s.proxy_for("http://a.test/"), "");
}

TEST_F(NetTest, ProxyFromTheEnvironmentExceptForLoopbackBaseUrls) {
  auto started_proxy = testing::Tinyproxy::start();
  ASSERT_TRUE(started_proxy) << started_proxy.error();
  auto& proxy = *started_proxy;
  auto started_far =
      FakeService::create(FakeServiceOptions{.bind_address = "127.0.0.2", .tls = std::nullopt});
  ASSERT_TRUE(started_far) << started_far.error();
  auto started_near = FakeService::create();
  ASSERT_TRUE(started_near) << started_near.error();
  auto& far = *started_far;
  auto& near = *started_near;
  far->respond("GET", "/api/v1/live/quota", json_response(200, R"({"tier":"far"})"));
  near->respond("GET", "/api/v1/live/quota", json_response(200, R"({"tier":"near"})"));

  env_.set("HTTP_PROXY", proxy->url());
  auto q = quota_at(far->origin() + "/api/v1");
  ASSERT_TRUE(q) << to_string(q.error()) << "\n" << proxy->log_text();
  EXPECT_EQ(q->tier, "far");
  const std::string through = "GET " + far->origin() + "/api/v1/live/quota";
  // The answer can reach the client before the proxy has written its log, so the test waits for
  // the line and does not read the log just once.
  EXPECT_TRUE(proxy->wait_for_log(through, 3s)) << proxy->log_text();

  for (const auto& host : {std::string("127.0.0.1"), std::string("localhost")}) {
    q = quota_at(near->origin_with_host(host) + "/api/v1");
    ASSERT_TRUE(q) << host << ": " << to_string(q.error());
    EXPECT_EQ(q->tier, "near");
    EXPECT_EQ(proxy->log_text().find(near->origin_with_host(host)), std::string::npos)
        << proxy->log_text();
  }

  // NO_PROXY is honoured for other hosts.
  env_.set("NO_PROXY", "127.0.0.2");
  // The first request already left this URL in the log. Searching from the old end looks only at
  // what was added since.
  const auto before = proxy->log_text().size();
  q = quota_at(far->origin() + "/api/v1");
  ASSERT_TRUE(q);
  EXPECT_EQ(proxy->log_text().find(through, before), std::string::npos);
}

}  // namespace
}  // namespace hushmark::client
