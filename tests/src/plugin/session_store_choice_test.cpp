// The saved-session store of the process: the file when HUSHMARK_SESSION_FILE is present (even
// empty), else the credential store, reachable here (a private Secret Service).

#include "src/plugin/session_store_choice.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/auth/credential_session_store.hpp"
#include "client/auth/file_session_store.hpp"
#include "tests/src/plugin/plugin_log_lines.hpp"
#include "tests/support/capture_log.hpp"
#include "tests/support/env_guard.hpp"

namespace hushmark::obs {
namespace {

// Each test asks choose_session_store for a store and uses dynamic_cast to learn which concrete
// kind came back. It then checks the path or entry the store was made for. An empty log at the end
// shows that the choice is made without a word in either case.
constexpr std::string_view kApiUrl = "https://api.example/api/v1";

TEST(SessionStoreChoice, TheSessionFileVariableSelectsTheFileWhateverItsValue) {
  // The empty and the relative path come back exactly as given: the value is neither checked nor
  // completed.
  for (const std::string path : {"/tmp/hushmark-session.json", "", "relative/session.json"}) {
    testing::EnvGuard env;
    env.set("HUSHMARK_SESSION_FILE", path);
    testing::CaptureLog log;
    auto store = choose_session_store(kApiUrl);
    auto* file = dynamic_cast<client::FileSessionStore*>(store.get());
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(file->path(), path);
    EXPECT_EQ(log_lines(log), std::vector<std::string>{}) << path;
  }
}

TEST(SessionStoreChoice, WithoutItTheCredentialStoresEntryForTheApi) {
  testing::EnvGuard env;
  env.unset("HUSHMARK_SESSION_FILE");
  testing::CaptureLog log;
  // Two APIs, so the entry is seen to follow the argument.
  for (const std::string_view api : {kApiUrl, std::string_view("http://127.0.0.1:5001/api/v1")}) {
    auto store = choose_session_store(api);
    auto* credential = dynamic_cast<client::CredentialSessionStore*>(store.get());
    ASSERT_NE(credential, nullptr) << api;
    EXPECT_EQ(credential->entry().service(), client::kCredentialService);
    // With the API's address in the user name, sessions of different APIs lie in separate entries
    // and do not overwrite each other.
    EXPECT_EQ(credential->entry().user(), "session " + std::string(api));
  }
  EXPECT_EQ(log_lines(log), std::vector<std::string>{});
}

}  // namespace
}  // namespace hushmark::obs
