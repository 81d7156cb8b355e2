#include "src/plugin/session_store_choice.hpp"

#include "client/auth/credential_session_store.hpp"
#include "client/auth/file_session_store.hpp"
#include "client/auth/memory_session_store.hpp"
#include "client/core/log.hpp"
#include "platform/environment.hpp"
#include "src/plugin/plugin_log_target.hpp"

namespace hushmark::obs {

namespace {
constexpr const char* kSessionFileVariable = "HUSHMARK_SESSION_FILE";
}  // namespace

std::shared_ptr<client::SessionStore> choose_session_store(std::string_view api_url) {
  if (platform::env_present(kSessionFileVariable)) {
    // A value that is not valid Unicode still selects the file store, over an empty path:
    // nothing is found there and nothing can be saved, as with an empty value.
    return std::make_shared<client::FileSessionStore>(
        platform::env_text(kSessionFileVariable).value_or(std::string()));
  }
  auto credential = client::CredentialSessionStore::create(api_url);
  if (credential) return std::move(*credential);
  log_warn(kPluginLogTarget, "no system credential store, sign-in lasts until OBS closes: {}",
           credential.error());
  return std::make_shared<client::MemorySessionStore>();
}

}  // namespace hushmark::obs
