#pragma once
// The loopback service the module talks to in a whole-module run: the HTTP API (token refresh,
// quota, device-code sign-in confirmed by a stand-in browser), the site's update feed, and the
// live WebSocket answered by a WordServer; with the environment that points the module at it.

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "tests/obs/word_server.hpp"
#include "tests/support/fake_live_service.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/temp_dir.hpp"

namespace hushmark::testing {

inline constexpr const char* kLoopbackEmail = "viewer@example.com";
inline constexpr const char* kLoopbackSignInCode = "HUSH-2024";

class LoopbackAccount {
 public:
  static std::expected<std::unique_ptr<LoopbackAccount>, std::string> start(
      WordServerOptions words = {});
  LoopbackAccount(const LoopbackAccount&) = delete;
  LoopbackAccount& operator=(const LoopbackAccount&) = delete;

  // HUSHMARK_API_URL, HUSHMARK_WS_URL, HUSHMARK_SITE_URL and HUSHMARK_SESSION_FILE for this
  // service and a session file in its own folder, and XDG_CONFIG_HOME at that folder too (the
  // module's start removes an older version's token file from there: never one of the user's);
  // HUSHMARK_DEV, BROWSER and the proxy variables removed. The module reads them when its first
  // filter is created.
  void export_environment() const;
  // Writes the session file, as a sign-in in an earlier run would have left it.
  std::expected<void, std::string> store_session() const;
  // BROWSER, pointing at a script that confirms the sign-in code of the link it is given with
  // this service, as the user does on the site.
  void export_confirming_browser() const;

  FakeService& http() { return *http_; }
  FakeLiveService& live() { return *live_; }
  WordServer& words() { return *words_; }
  const std::string& session_file() const { return session_file_; }
  // Whether the stand-in browser has confirmed the code, and how many device polls came.
  bool confirmed() const;
  std::size_t device_polls() const;
  // The refresh token the device poll hands out once the code is confirmed, and the one every
  // refresh replaces it with.
  static constexpr const char* kSignedInRefreshToken = "refresh-after-sign-in";
  static constexpr const char* kRotatedRefreshToken = "refresh-rotated";

 private:
  LoopbackAccount() = default;
  void script_http();

  TempDir dir_;
  std::string session_file_;
  std::string browser_;
  std::unique_ptr<FakeService> http_;
  std::unique_ptr<FakeLiveService> live_;
  std::unique_ptr<WordServer> words_;
  struct SignIn {
    std::mutex mutex;
    bool confirmed = false;
  };
  std::shared_ptr<SignIn> sign_in_ = std::make_shared<SignIn>();
};

}  // namespace hushmark::testing
