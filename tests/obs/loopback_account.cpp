/*
 * Starts a fake HTTP service, a fake live service and a WordServer and ties them into one account
 * that a module can sign in to. start() creates the servers first, because the live script comes
 * from the word server and both the routes and the browser script need the HTTP service. The
 * confirm route, the device poll and confirmed() share one SignIn flag under its mutex: the
 * confirming POST sets it, and the poll reads it to choose its answer. The environment has to be
 * exported before the module reads it.
 */
#include "tests/obs/loopback_account.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/test_jwt.hpp"

namespace hushmark::testing {
namespace {

// Long-lived, so that no refresh is due during a run.
std::string access_token() {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return make_token_with_lifetime(now, 3600, "e2e");
}

// Returns the raw value, with no percent-decoding, of the first parameter with this key. For
// "a=1&code=X" and "code", the pass at 0 does not match; the next starts at 4 with end 10 and
// returns 10 - 4 - 5 = 1 character, "X". An absent key and an empty value both give an empty
// string.
std::string query_value(const std::string& query, const std::string& key) {
  const std::string prefix = key + "=";
  std::size_t at = 0;
  while (at <= query.size()) {
    const std::size_t end = std::min(query.find('&', at), query.size());
    if (query.compare(at, prefix.size(), prefix) == 0)
      return query.substr(at + prefix.size(), end - at - prefix.size());
    at = end + 1;
  }
  return {};
}

}  // namespace

std::expected<std::unique_ptr<LoopbackAccount>, std::string> LoopbackAccount::start(
    WordServerOptions words) {
  std::unique_ptr<LoopbackAccount> account(new LoopbackAccount());
  auto http = FakeService::create();
  if (!http) return std::unexpected("HTTP service: " + http.error());
  auto live = FakeLiveService::create();
  if (!live) return std::unexpected("live service: " + live.error());
  account->http_ = std::move(*http);
  account->live_ = std::move(*live);
  account->words_ = std::make_unique<WordServer>(words);
  account->live_->script(account->words_->script());
  account->session_file_ = account->dir_.file("session.json");
  account->script_http();

  // The stand-in browser: the link ends in "code=<code>"; confirming it is a POST to the
  // service, which the device poll then reports as authorised.
  account->browser_ = account->dir_.file("confirm-browser");
  // The shell expansion drops everything up to the last "code=" in the link, so a link ending in
  // "code=HUSH-2024" leaves HUSH-2024. The temporary stream is closed at the end of this
  // statement, before the mode is changed.
  std::ofstream(account->browser_) << "#!/bin/sh\n"
                                   << "code=\"${1##*code=}\"\n"
                                   << "exec curl -fsS -o /dev/null --max-time 10 -X POST \""
                                   << account->http_->origin() << "/e2e/confirm?code=$code\"\n";
  ::chmod(account->browser_.c_str(), 0755);
  return account;
}

void LoopbackAccount::script_http() {
  FakeApi api{*http_};
  // The token is made once, here, so its 3600 s count from start() and not from the refresh
  // request.
  api.refresh(refresh_answer(access_token(), kRotatedRefreshToken));
  api.quota_ok(kLoopbackEmail, "pro", 3600, 0);
  api.device_code_ok(kLoopbackSignInCode, "device-secret", "2100-01-01T00:00:00Z");
  // The handlers hold their own reference to the flag, so they need no pointer back to this
  // account.
  auto sign_in = sign_in_;
  http_->route("POST", "/e2e/confirm", [sign_in](const RecordedRequest& request) {
    if (query_value(request.query(), "code") != kLoopbackSignInCode) return status_response(404);
    std::lock_guard lock(sign_in->mutex);
    sign_in->confirmed = true;
    return status_response(204);
  });
  http_->route("GET", api.path("/auth/device-poll"), [sign_in](const RecordedRequest& request) {
    if (query_value(request.query(), "device_code") != "device-secret") return status_response(400);
    std::lock_guard lock(sign_in->mutex);
    return sign_in->confirmed ? poll_authorized(kSignedInRefreshToken, kLoopbackEmail)
                              : poll_pending();
  });
  script_update_feed(*http_, "linux", status_response(404));
}

void LoopbackAccount::export_environment() const {
  const FakeApi api{*http_};
  ::setenv("HUSHMARK_API_URL", api.base_url().c_str(), 1);
  ::setenv("HUSHMARK_WS_URL", live_->url().c_str(), 1);
  ::setenv("HUSHMARK_SITE_URL", (http_->origin() + "/").c_str(), 1);
  ::setenv("HUSHMARK_SESSION_FILE", session_file_.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  for (const char* name : {"HUSHMARK_DEV", "BROWSER", "http_proxy", "https_proxy", "all_proxy",
                           "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
    ::unsetenv(name);
}

std::expected<void, std::string> LoopbackAccount::store_session() const {
  std::ofstream file(session_file_, std::ios::trunc);
  file << R"({"refresh_token":"refresh-from-earlier","email":")" << kLoopbackEmail << R"("})";
  if (!file) return std::unexpected("cannot write " + session_file_);
  return {};
}

// Call this after export_environment(), which removes BROWSER again.
void LoopbackAccount::export_confirming_browser() const {
  ::setenv("BROWSER", browser_.c_str(), 1);
}

bool LoopbackAccount::confirmed() const {
  std::lock_guard lock(sign_in_->mutex);
  return sign_in_->confirmed;
}

std::size_t LoopbackAccount::device_polls() const {
  return http_->count("GET", FakeApi{*http_}.path("/auth/device-poll"));
}

}  // namespace hushmark::testing
