#include "client/auth/file_session_store.hpp"

#include <cerrno>
#include <string_view>
#include <system_error>

#include "platform/text.hpp"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/win32/wide_text.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hushmark::client {

namespace {

std::expected<std::optional<StoredSession>, StoreError> parse(const std::string& bytes) {
  if (!platform::is_valid_utf8(bytes))
    return std::unexpected(StoreError{"stream did not contain valid UTF-8"});
  auto session = read_stored_session(bytes);
  if (!session) return std::unexpected(StoreError{session.error().description()});
  return std::optional<StoredSession>(std::move(*session));
}

}  // namespace

#if defined(_WIN32)

namespace {

StoreError system_error(DWORD code) {
  return StoreError{platform::system_error_text(code)};
}

// Closes the handle when the operation ends, however it ends.
struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// A security descriptor whose protected DACL lets the current user, and nobody else, read and
// write (and remove) the file: the file holds the refresh token, and a folder's inherited
// permissions may let other users or groups in.
class OwnerOnlyDescriptor {
 public:
  static std::expected<std::unique_ptr<OwnerOnlyDescriptor>, StoreError> create() {
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) {
      return std::unexpected(system_error(GetLastError()));
    }
    const UniqueHandle token(raw_token);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return std::unexpected(system_error(GetLastError()));
    auto result = std::unique_ptr<OwnerOnlyDescriptor>(new OwnerOnlyDescriptor());
    result->user_.resize(size);
    if (!GetTokenInformation(token.get(), TokenUser, result->user_.data(), size, &size)) {
      return std::unexpected(system_error(GetLastError()));
    }
    PSID sid = reinterpret_cast<TOKEN_USER*>(result->user_.data())->User.Sid;
    const DWORD acl_size =
        sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    result->acl_.resize(acl_size);
    auto* acl = reinterpret_cast<PACL>(result->acl_.data());
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE,
                             sid) ||
        !InitializeSecurityDescriptor(&result->descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&result->descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&result->descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return std::unexpected(system_error(GetLastError()));
    }
    return result;
  }

  SECURITY_DESCRIPTOR* get() { return &descriptor_; }

 private:
  OwnerOnlyDescriptor() = default;
  // TOKEN_USER and the ACL are variable-length records held in these buffers; the descriptor
  // points into the ACL's.
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
};

bool is_missing(DWORD code) {
  // A missing folder on the way counts like a missing file, as it does on POSIX systems.
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::expected<std::optional<StoredSession>, StoreError> FileSessionStore::load() {
  // A directory cannot be opened this way (no backup semantics): access is denied.
  const UniqueHandle file(CreateFileW(platform::utf8_to_utf16(path_).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (is_missing(code)) return std::optional<StoredSession>();
    return std::unexpected(system_error(code));
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
      return std::unexpected(system_error(GetLastError()));
    }
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  return parse(bytes);
}

std::expected<void, StoreError> FileSessionStore::save(const StoredSession& session) {
  const std::string text = serialize_stored_session(session);
  auto descriptor = OwnerOnlyDescriptor::create();
  if (!descriptor) return std::unexpected(std::move(descriptor.error()));
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), (*descriptor)->get(), FALSE};
  const UniqueHandle file(CreateFileW(platform::utf8_to_utf16(path_).c_str(),
                                      GENERIC_WRITE | WRITE_DAC, 0, &attributes, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  const DWORD opened = GetLastError();
  if (file.get() == INVALID_HANDLE_VALUE) return std::unexpected(system_error(opened));
  // The descriptor given above applies only to a new file; an existing one is narrowed to its
  // owner before the refresh token goes into it. Truncating comes after, so a file that cannot
  // be narrowed keeps what it held. A file has nothing to pass inheritance on to, so the
  // kernel call serves (Wine also ignores SetSecurityInfo on a file handle).
  if (opened == ERROR_ALREADY_EXISTS &&
      !SetKernelObjectSecurity(file.get(), DACL_SECURITY_INFORMATION, (*descriptor)->get())) {
    return std::unexpected(system_error(GetLastError()));
  }
  if (!SetEndOfFile(file.get())) return std::unexpected(system_error(GetLastError()));
  std::size_t written = 0;
  while (written < text.size()) {
    const DWORD chunk = static_cast<DWORD>(
        std::min<std::size_t>(text.size() - written, std::numeric_limits<DWORD>::max()));
    DWORD n = 0;
    if (!WriteFile(file.get(), text.data() + written, chunk, &n, nullptr)) {
      return std::unexpected(system_error(GetLastError()));
    }
    written += n;
  }
  return {};
}

std::expected<void, StoreError> FileSessionStore::clear() {
  // DeleteFileW refuses a directory (access denied), as unlink does.
  if (!DeleteFileW(platform::utf8_to_utf16(path_).c_str())) {
    const DWORD code = GetLastError();
    if (!is_missing(code)) return std::unexpected(system_error(code));
  }
  return {};
}

#else

namespace {

StoreError os_error(int code) {
  return StoreError{std::generic_category().message(code) + " (os error " + std::to_string(code) +
                    ")"};
}

// The failure that errno describes, keeping it from being overwritten by close().
StoreError close_after_failure(int fd) {
  const int code = errno;
  ::close(fd);
  return os_error(code);
}
}  // namespace

std::expected<std::optional<StoredSession>, StoreError> FileSessionStore::load() {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<StoredSession>();
    return std::unexpected(os_error(errno));
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(close_after_failure(fd));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return parse(bytes);
}

std::expected<void, StoreError> FileSessionStore::save(const StoredSession& session) {
  const std::string text = serialize_stored_session(session);
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return std::unexpected(os_error(errno));
  // The mode given above applies only to a new file; an existing regular file that others may
  // read is narrowed to its owner before the refresh token goes into it. Truncating comes
  // after, so a file that cannot be narrowed keeps what it held.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const bool others_have_access = (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
    if ((others_have_access && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) || ::ftruncate(fd, 0) != 0) {
      return std::unexpected(close_after_failure(fd));
    }
  }
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(close_after_failure(fd));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return std::unexpected(os_error(errno));
  return {};
}

std::expected<void, StoreError> FileSessionStore::clear() {
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return std::unexpected(os_error(errno));
  return {};
}

#endif

}  // namespace hushmark::client
