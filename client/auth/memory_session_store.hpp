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

 private:
  std::mutex mutex_;
  std::optional<StoredSession> held_;
  // Set when an operation ends abnormally (a copy runs out of memory) while holding the lock:
  // the record is then in doubt and every later operation fails with "memory store poisoned".
  bool poisoned_ = false;
};

}  // namespace hushmark::client
