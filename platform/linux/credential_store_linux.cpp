/*
 * Keeps each secret as a Secret Service item through libsecret's blocking calls. An entry carries
 * just its two names, so each operation finds the item anew, and storing, reading and removing
 * must pass the same schema and attribute pair to meet the same item. Failures arrive as a GError,
 * which describe() turns into the returned text and frees.
 */
#include "platform/credential_store.hpp"

#include <libsecret/secret.h>

#include <fmt/format.h>

#include "platform/text.hpp"

namespace hushmark::platform {

namespace {

// The entry with a null name ends the attribute list, and static storage keeps the returned
// pointer valid for the whole process.
const SecretSchema* schema() {
  // Items are found by their two attributes alone.
  static const SecretSchema kSchema = {"app.hushmark.Credential",
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

// Takes ownership of the error.
std::string describe(GError* error) {
  // The message belongs to the error, so it is copied before the error is freed. A null error gets
  // the fallback text.
  std::string text = error != nullptr && error->message != nullptr ? error->message
                                                                   : "unknown Secret Service error";
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace

std::expected<void, std::string> check_credential_store_available() {
  // Connecting and opening a transfer session talks to the service without unlocking any
  // collection or showing a prompt; with no service on the bus it fails.
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) return std::unexpected(describe(error));
  if (error != nullptr) g_error_free(error);
  // The call hands over a reference; the probe needs no more than the fact that it got one.
  g_object_unref(service);
  return {};
}

std::expected<CredentialEntry, std::string> CredentialEntry::create(std::string service,
                                                                    std::string user) {
  // D-Bus strings carry no NUL characters.
  if (service.find('\0') != std::string::npos || user.find('\0') != std::string::npos) {
    // The names are later passed as C strings, so a NUL would cut them and let two different names
    // meet at one item.
    return std::unexpected(std::string("the service or user name holds a NUL character"));
  }
  return CredentialEntry(std::move(service), std::move(user));
}

std::expected<std::optional<std::string>, std::string> CredentialEntry::get_secret() const {
  GError* error = nullptr;
  // The attributes are variadic name and value pairs, and the closing nullptr is what ends them.
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service",
                                              service_.c_str(), "user", user_.c_str(), nullptr);
  if (error != nullptr) {
    if (secret != nullptr) secret_password_free(secret);
    return std::unexpected(describe(error));
  }
  // A null result without an error means no item matched, which is an answer and not a failure.
  if (secret == nullptr) return std::optional<std::string>();
  std::string text(secret);
  // libsecret's own free function wipes the password memory, so the copy has to be taken first.
  secret_password_free(secret);
  return std::optional<std::string>(std::move(text));
}

std::expected<void, std::string> CredentialEntry::set_secret(std::string_view secret) const {
  // Counted in UTF-16 units although libsecret takes UTF-8, so the limit is the same as on
  // Windows: a two-byte é counts 1, a four-byte emoji 2.
  const std::size_t units = utf16_length(secret);
  if (units > kMaxSecretUtf16Units) {
    return std::unexpected(fmt::format("the secret is {} UTF-16 units long, the limit is {}", units,
                                       kMaxSecretUtf16Units));
  }
  if (secret.find('\0') != std::string_view::npos) {
    return std::unexpected(std::string("the secret holds a NUL character"));
  }
  // A view need not end in NUL, and libsecret reads up to one.
  const std::string text(secret);
  // The label is for display; lookups go by the attributes.
  const std::string label = fmt::format("{}.{}", user_, service_);
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), nullptr, &error, "service",
      service_.c_str(), "user", user_.c_str(), nullptr);
  if (!stored || error != nullptr) return std::unexpected(describe(error));
  return {};
}

std::expected<void, std::string> CredentialEntry::delete_secret() const {
  GError* error = nullptr;
  // FALSE without an error means there was nothing to remove.
  secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(), "user",
                             user_.c_str(), nullptr);
  if (error != nullptr) return std::unexpected(describe(error));
  return {};
}

}  // namespace hushmark::platform
