#include "client/auth/file_session_store.hpp"

#include <cerrno>
#include <string_view>
#include <system_error>

#include "platform/text.hpp"

#if defined(_WIN32)
#include <filesystem>
#include <fstream>
#include <iterator>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hushmark::client {

namespace {

StoreError os_error(int code) {
  return StoreError{std::generic_category().message(code) + " (os error " + std::to_string(code) +
                    ")"};
}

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
std::filesystem::path native(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}
}  // namespace

std::expected<std::optional<StoredSession>, StoreError> FileSessionStore::load() {
  std::error_code ec;
  const auto p = native(path_);
  if (!std::filesystem::exists(p, ec)) {
    if (ec) return std::unexpected(StoreError{ec.message()});
    return std::optional<StoredSession>();
  }
  if (std::filesystem::is_directory(p, ec)) return std::unexpected(os_error(EISDIR));
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::unexpected(os_error(errno));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(os_error(errno));
  return parse(bytes);
}

std::expected<void, StoreError> FileSessionStore::save(const StoredSession& session) {
  // The file lands in the user's profile, whose permissions already keep others out.
  const std::string text = serialize_stored_session(session);
  std::ofstream out(native(path_), std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(os_error(errno));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) return std::unexpected(os_error(errno));
  return {};
}

std::expected<void, StoreError> FileSessionStore::clear() {
  std::error_code ec;
  std::filesystem::remove(native(path_), ec);
  if (ec) return std::unexpected(StoreError{ec.message()});
  return {};
}

#else

namespace {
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
