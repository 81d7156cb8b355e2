#pragma once
// One entry of the operating system's credential store, named by a service and a user, whose
// secret is a text. Linux: the Secret Service (libsecret), one item with the service and the
// user as attributes. Windows: one generic credential of the Credential Manager whose target
// name is "{user}.{service}". Every operation blocks; errors are the store's own descriptions.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace hushmark::platform {

// The longest secret either store takes, in UTF-16 units (the Windows blob holds 2560 bytes).
inline constexpr std::size_t kMaxSecretUtf16Units = 1280;

// Whether a credential store answers at all, found out without unlocking anything and without
// prompting. On Linux it fails with libsecret's description when no Secret Service answers on
// the session bus; on Windows the Credential Manager is always there.
std::expected<void, std::string> check_credential_store_available();

class CredentialEntry {
 public:
  // Refuses only an entry the store cannot represent (an over-long target name on Windows);
  // it does not touch the store.
  static std::expected<CredentialEntry, std::string> create(std::string service, std::string user);

  const std::string& service() const { return service_; }
  const std::string& user() const { return user_; }

  // The secret, or nullopt when no credential exists for the entry.
  std::expected<std::optional<std::string>, std::string> get_secret() const;
  // Creates or replaces the credential. Fails for a secret longer than kMaxSecretUtf16Units.
  std::expected<void, std::string> set_secret(std::string_view secret) const;
  // Removes the credential; none there counts as success.
  std::expected<void, std::string> delete_secret() const;

 private:
  CredentialEntry(std::string service, std::string user)
      : service_(std::move(service)), user_(std::move(user)) {}
  std::string service_;
  std::string user_;
};

}  // namespace hushmark::platform
