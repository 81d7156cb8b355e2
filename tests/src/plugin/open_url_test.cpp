// Opening a link from the module: the browser gets it as it is; a browser that cannot be
// started gives one warning and nothing else.

#include "src/plugin/open_url.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/auth/service_client.hpp"
#include "tests/src/plugin/plugin_log_lines.hpp"
#include "tests/support/browser_recorder.hpp"
#include "tests/support/capture_log.hpp"
#include "tests/support/env_guard.hpp"

namespace hushmark::obs {
namespace {

// Both ways to open a link, open_url and the callback given to the service client, run against
// whatever BROWSER names. That is either a recorder, which hands back the arguments it was started
// with, or a value that cannot be started. The link holds &, ;, a space and both kinds of quote,
// so one equal argument shows that no shell split it and nothing escaped it.
const std::string kLink = "https://hushmark.app/en/link?code=A&B;C D'E\"F";

TEST(OpenUrl, TheBrowserGetsTheLinkAndNothingIsLogged) {
  testing::BrowserRecorder recorder;
  testing::EnvGuard env;
  env.set("BROWSER", recorder.command());
  testing::CaptureLog log;
  open_url(kLink);
  EXPECT_EQ(recorder.wait_for_arguments(), std::vector<std::string>{kLink});
  EXPECT_EQ(log_lines(log), std::vector<std::string>{});
}

TEST(OpenUrl, TheServiceClientsOpenerOpensTheSameWay) {
  testing::BrowserRecorder recorder;
  testing::EnvGuard env;
  env.set("BROWSER", recorder.command());
  const client::UrlOpener opener = &open_browser_callback;
  opener(kLink);
  EXPECT_EQ(recorder.wait_for_arguments(), std::vector<std::string>{kLink});
}

TEST(OpenUrl, ABrowserThatCannotBeStartedGivesOneWarning) {
  testing::EnvGuard env;
  testing::CaptureLog log;
  const struct {
    std::string browser;
    std::string warning;
  } cases[] = {
      {"/nonexistent/browser",
       "could not open the browser: /nonexistent/browser: No such file or directory"},
      {"", "could not open the browser: BROWSER is set but empty"},
  };
  for (const auto& c : cases) {
    // An empty value is a case of its own: it is reported as such, not treated like an unset
    // variable.
    env.set("BROWSER", c.browser);
    log.clear();
    open_url(kLink);
    EXPECT_EQ(log_lines(log), std::vector{plugin_line(log::Level::Warn, c.warning)});
    // Without this the second comparison would also see the line open_url has just logged.
    log.clear();
    open_browser_callback(kLink);
    EXPECT_EQ(log_lines(log), std::vector{plugin_line(log::Level::Warn, c.warning)});
  }
}

}  // namespace
}  // namespace hushmark::obs
