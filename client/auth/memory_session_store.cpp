/*
 * Holds at most one session in memory, with load, save and clear taking the same mutex, so each
 * call sees a whole record. Load hands out a copy, and an empty optional means nothing is stored.
 * A copy that throws sets a flag that is not reset here, after which all three calls return an
 * error.
 */
#include "client/auth/memory_session_store.hpp"

#include <exception>

namespace hushmark::client {

namespace {
StoreError poisoned_error() {
  return StoreError{"memory store poisoned"};
}
}  // namespace

std::expected<std::optional<StoredSession>, StoreError> MemorySessionStore::load() {
  std::lock_guard lock(mutex_);
  if (poisoned_) return std::unexpected(poisoned_error());
  try {
    return held_;
  } catch (...) {
    poisoned_ = true;
    return std::unexpected(poisoned_error());
  }
}

std::expected<void, StoreError> MemorySessionStore::save(const StoredSession& session) {
  std::lock_guard lock(mutex_);
  if (poisoned_) return std::unexpected(poisoned_error());
  try {
    held_ = session;
  } catch (...) {
    // A copy that failed half-way leaves the record in doubt.
    poisoned_ = true;
    return std::unexpected(poisoned_error());
  }
  return {};
}

std::expected<void, StoreError> MemorySessionStore::clear() {
  std::lock_guard lock(mutex_);
  if (poisoned_) return std::unexpected(poisoned_error());
  // Resetting the optional copies nothing, so no try block is needed here.
  held_.reset();
  return {};
}

}  // namespace hushmark::client
