#pragma once
// What the tests against the loopback live service share: the AuthMessage they send, ample
// limits, scripts that answer the authentication, a fixture that starts the service (plain or
// over TLS with a CA of its own) and connects to it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/connection/live_connection.hpp"
#include "tests/support/fake_live_service.hpp"
#include "tests/support/runtime_test.hpp"
#include "tests/support/test_certificates.hpp"

namespace hushmark::client::live_testing {

using namespace std::chrono_literals;
using hushmark::testing::FakeLiveService;
using hushmark::testing::LiveAction;
using hushmark::testing::LiveFrame;
using hushmark::testing::LiveFrameKind;
using hushmark::testing::LiveScript;
using LiveResult = std::expected<LiveAuthorized, LiveConnectError>;

inline constexpr std::string_view kOk =
    R"({"type":"auth_ok","tier":"pro","remaining_seconds":120})";

inline AuthMessage sample_auth() {
  AuthMessage auth;
  auth.token = "token-1";
  auth.language = "ru";
  auth.preset = "strict";
  auth.device_id = "device-1";
  auth.custom_words = {"word"};
  auth.plugin_version = "1.1.3";
  return auth;
}

// A limit that no passing test runs into, however loaded the machine (ThreadSanitizer slows
// these tests many times over); still below the 30 s a test's task is given. A test of one
// limit sets that one alone short, so that no test waits for the real ones.
inline constexpr auto kAmple = 20s;

inline LiveConnectionLimits ample_limits() {
  return {.connect = kAmple, .send = kAmple, .answer = kAmple, .close = kAmple};
}

inline LiveScript with(std::function<void(LiveScript&)> edit) {
  LiveScript script;
  edit(script);
  return script;
}

// Answers the first message with `reply`, then does `then`.
inline LiveScript answering(std::string reply, std::vector<LiveAction> then = {}) {
  return with([&](LiveScript& s) {
    s.on_message = [reply, then](const LiveFrame&, std::size_t index) {
      if (index != 0) return std::vector<LiveAction>{};
      std::vector<LiveAction> out{LiveAction::text(reply)};
      out.insert(out.end(), then.begin(), then.end());
      return out;
    };
  });
}

class LiveConnectionTest : public hushmark::testing::RuntimeTest {
 protected:
  std::unique_ptr<FakeLiveService> start(LiveScript script,
                                         hushmark::testing::FakeLiveServiceOptions options = {}) {
    auto started = FakeLiveService::create(std::move(options));
    EXPECT_TRUE(started) << started.error();
    if (!started) return nullptr;
    (*started)->script(std::move(script));
    return std::move(*started);
  }

  // A wss service whose certificate names `names`, signed by a CA of the test's own; the CA
  // is trusted only once the test points SSL_CERT_FILE at ca_file_.
  std::unique_ptr<FakeLiveService> start_tls(std::vector<std::string> names, LiveScript script,
                                             std::string bind_address = "127.0.0.1") {
    auto certs = hushmark::testing::TestCertificates::create(names);
    EXPECT_TRUE(certs) << certs.error();
    if (!certs) return nullptr;
    ca_file_ = certs->ca_file();
    auto service = start(std::move(script),
                         {.bind_address = std::move(bind_address), .tls = certs->server_files()});
    certs_.emplace(std::move(*certs));
    return service;
  }

  LiveResult connect(std::string url, LiveConnectionLimits limits = ample_limits()) {
    // Wrapped so that the run helper gets a value it can default-construct.
    auto attempt = [](std::string u,
                      LiveConnectionLimits l) -> asio::awaitable<std::optional<LiveResult>> {
      co_return co_await connect_and_auth(std::move(u), sample_auth(), l);
    };
    return std::move(*run(attempt(std::move(url), limits)));
  }

  static std::string error_text(const LiveResult& r) {
    return r ? std::string("connected") : to_string(r.error());
  }

  std::string ca_file_;
  std::optional<hushmark::testing::TestCertificates> certs_;
};

}  // namespace hushmark::client::live_testing
