#pragma once
// Keeps the session only for the life of the process: the fallback when no credential store
// can be used.

#include <mutex>
#include <optional>

#include "client/auth/session_store.hpp"

namespace hushmark::client {

class MemorySessionStore final : public SessionStore {
 public:
  MemorySessionStore() = default;

  std::expected<std::optional<StoredSession>, StoreError> load() override;
  std::expected<void, StoreError> save(const StoredSession& session) override;
  std::expected<void, StoreError> clear() override;

  // Marks the lock poisoned, as an operation that ended abnormally while holding it does;
  // every later operation then fails with "memory store poisoned".
  void poison();

 private:
  std::mutex mutex_;
  std::optional<StoredSession> held_;
  bool poisoned_ = false;
};

}  // namespace hushmark::client
