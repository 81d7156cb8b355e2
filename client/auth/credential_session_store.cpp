/*
 * Adapts one credential-store entry to the session interface: a session passes through the
 * stored-session text format in both directions, and each failure becomes a StoreError. An object
 * exists only after create has found a credential store and built its entry, so load, save and
 * clear go straight to that entry, which is their only shared state.
 */
#include "client/auth/credential_session_store.hpp"

namespace hushmark::client {

std::expected<std::shared_ptr<CredentialSessionStore>, StoreError> CredentialSessionStore::create(
    std::string_view api_url) {
  return create(std::string(kCredentialService), api_url);
}

std::expected<std::shared_ptr<CredentialSessionStore>, StoreError> CredentialSessionStore::create(
    std::string service, std::string_view api_url) {
  // An empty lookup cannot tell a missing entry from a missing service, so the service is
  // asked for directly.
  if (auto available = platform::check_credential_store_available(); !available) {
    return std::unexpected(StoreError{std::move(available.error())});
  }
  std::string user = "session ";
  // The URL goes in verbatim, so the same API spelled with one more trailing slash gets an entry
  // of its own.
  user.append(api_url);
  auto entry = platform::CredentialEntry::create(std::move(service), std::move(user));
  if (!entry) return std::unexpected(StoreError{std::move(entry.error())});
  // std::make_shared cannot reach the private constructor, hence the plain new.
  return std::shared_ptr<CredentialSessionStore>(new CredentialSessionStore(std::move(*entry)));
}

std::expected<std::optional<StoredSession>, StoreError> CredentialSessionStore::load() {
  auto secret = entry_.get_secret();
  if (!secret) return std::unexpected(StoreError{std::move(secret.error())});
  // No entry is a success without a session; an entry whose text cannot be read is an error, so
  // callers can tell the two apart.
  if (!secret->has_value()) return std::optional<StoredSession>();
  auto session = read_stored_session(**secret);
  if (!session) return std::unexpected(StoreError{session.error().description()});
  return std::optional<StoredSession>(std::move(*session));
}

std::expected<void, StoreError> CredentialSessionStore::save(const StoredSession& session) {
  auto stored = entry_.set_secret(serialize_stored_session(session));
  if (!stored) return std::unexpected(StoreError{std::move(stored.error())});
  return {};
}

std::expected<void, StoreError> CredentialSessionStore::clear() {
  auto removed = entry_.delete_secret();
  if (!removed) return std::unexpected(StoreError{std::move(removed.error())});
  return {};
}

}  // namespace hushmark::client
