#pragma once
// Keeps the session in a file named by the caller (development and tests). The file is
// created readable and writable by its owner only, since it holds the refresh token.

#include <string>

#include "client/auth/session_store.hpp"

namespace hushmark::client {

class FileSessionStore final : public SessionStore {
 public:
  // Any text; it is not checked here (a bad path shows up as a failed operation).
  explicit FileSessionStore(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // A missing file: nothing saved. Bytes that are not UTF-8, or a text that is not a saved
  // session, fail.
  std::expected<std::optional<StoredSession>, StoreError> load() override;
  // Creates or truncates the file and writes the text in one go; directories are not
  // created.
  std::expected<void, StoreError> save(const StoredSession& session) override;
  // A missing file counts as success.
  std::expected<void, StoreError> clear() override;

 private:
  std::string path_;
};

}  // namespace hushmark::client
