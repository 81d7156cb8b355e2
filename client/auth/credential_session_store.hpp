#pragma once
// Keeps the session in the system's credential store: one entry per service API, so that
// development and production sessions stay apart.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "client/auth/session_store.hpp"
#include "platform/credential_store.hpp"

// The credential store's service name, fixed when the module is built.
#ifndef HUSHMARK_CREDENTIAL_SERVICE
#define HUSHMARK_CREDENTIAL_SERVICE "app.hushmark.obs-plugin"
#endif

namespace hushmark::client {

inline constexpr std::string_view kCredentialService = HUSHMARK_CREDENTIAL_SERVICE;

class CredentialSessionStore final : public SessionStore {
 public:
  // The entry (kCredentialService, "session {api_url}"). Fails with the store's description
  // when no credential store answers (checked without unlocking or prompting) or when it
  // cannot represent the entry.
  static std::expected<std::shared_ptr<CredentialSessionStore>, StoreError> create(
      std::string_view api_url);
  // The same under another service name (tests keep their entries apart with it).
  static std::expected<std::shared_ptr<CredentialSessionStore>, StoreError> create(
      std::string service, std::string_view api_url);

  const platform::CredentialEntry& entry() const { return entry_; }

  std::expected<std::optional<StoredSession>, StoreError> load() override;
  std::expected<void, StoreError> save(const StoredSession& session) override;
  std::expected<void, StoreError> clear() override;

 private:
  explicit CredentialSessionStore(platform::CredentialEntry entry) : entry_(std::move(entry)) {}
  platform::CredentialEntry entry_;
};

}  // namespace hushmark::client
