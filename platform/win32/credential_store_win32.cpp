/*
 * Keeps each secret as a generic credential whose blob is the secret's UTF-16 text without a
 * terminator. create() checks the name lengths up front, and each later operation rebuilds the
 * target name from the two stored names, so all of them address the same credential. A missing
 * credential is told apart from a failure by ERROR_NOT_FOUND alone.
 */
#include "platform/credential_store.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose base types it uses.
#include <wincred.h>

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "platform/win32/wide_text.hpp"

namespace hushmark::platform {

namespace {

// User "ann" and service "app" give "ann.app"; changing this form would leave credentials already
// stored out of reach.
std::wstring target_name(const std::string& service, const std::string& user) {
  return utf8_to_utf16(user + "." + service);
}

}  // namespace

std::expected<void, std::string> check_credential_store_available() {
  // The Credential Manager belongs to every logon session.
  return {};
}

std::expected<CredentialEntry, std::string> CredentialEntry::create(std::string service,
                                                                    std::string user) {
  // Measured after conversion, since the system's limit is in UTF-16 units and not in UTF-8 bytes.
  const std::size_t target = target_name(service, user).size();
  if (target > CRED_MAX_GENERIC_TARGET_NAME_LENGTH) {
    return std::unexpected(fmt::format("the target name is {} UTF-16 units long, the limit is {}",
                                       target, CRED_MAX_GENERIC_TARGET_NAME_LENGTH));
  }
  const std::size_t user_units = utf8_to_utf16(user).size();
  if (user_units > CRED_MAX_USERNAME_LENGTH) {
    return std::unexpected(fmt::format("the user name is {} UTF-16 units long, the limit is {}",
                                       user_units, CRED_MAX_USERNAME_LENGTH));
  }
  return CredentialEntry(std::move(service), std::move(user));
}

std::expected<std::optional<std::string>, std::string> CredentialEntry::get_secret() const {
  const std::wstring target = target_name(service_, user_);
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    // The code is taken before any other call can overwrite it.
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return std::optional<std::string>();
    return std::unexpected(system_error_text(code));
  }
  const DWORD size = credential->CredentialBlobSize;
  std::optional<std::string> text;
  // An odd byte count cannot be UTF-16, so text stays unset and the error below is returned; 6
  // bytes make 3 units.
  if (size % 2 == 0) {
    std::wstring wide(size / 2, L'\0');
    // The blob is a plain byte pointer, so its bytes are copied into aligned wide storage, and an
    // empty blob is not touched.
    if (size > 0) std::memcpy(wide.data(), credential->CredentialBlob, size);
    text = utf16_to_utf8_strict(wide);
  }
  // Freed before the result is examined, so both outcomes release it.
  CredFree(credential);
  if (!text) return std::unexpected(std::string("the stored secret is not valid UTF-16 text"));
  return std::optional<std::string>(std::move(*text));
}

std::expected<void, std::string> CredentialEntry::set_secret(std::string_view secret) const {
  std::wstring blob = utf8_to_utf16(secret);
  // 1280 units of two bytes fill the 2560 bytes a blob may hold.
  if (blob.size() > kMaxSecretUtf16Units) {
    return std::unexpected(fmt::format("the secret is {} UTF-16 units long, the limit is {}",
                                       blob.size(), kMaxSecretUtf16Units));
  }
  std::wstring target = target_name(service_, user_);
  std::wstring user = utf8_to_utf16(user_);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  // The structure only borrows these pointers, so the three strings must outlive the CredWriteW
  // call.
  credential.TargetName = target.data();
  credential.UserName = user.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size() * sizeof(wchar_t));
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  // Persists beyond this logon session and may roam with the user's profile.
  credential.Persist = CRED_PERSIST_ENTERPRISE;
  if (!CredWriteW(&credential, 0)) return std::unexpected(system_error_text(GetLastError()));
  return {};
}

std::expected<void, std::string> CredentialEntry::delete_secret() const {
  const std::wstring target = target_name(service_, user_);
  if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return {};
    return std::unexpected(system_error_text(code));
  }
  return {};
}

}  // namespace hushmark::platform
