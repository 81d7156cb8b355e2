#pragma once
// A session store that keeps its record in memory and lets a test hold each operation back
// until it releases it, or make the operation's job fail, so that an interleaving a real store
// shows only by chance happens every time. It counts the calls of each operation.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "client/auth/memory_session_store.hpp"

namespace hushmark::client::test {

class GatedSessionStore final : public SessionStore {
 public:
  enum class Operation { Load, Save, Clear };

  std::expected<std::optional<StoredSession>, StoreError> load() override {
    enter(Operation::Load);
    return records_.load();
  }
  std::expected<void, StoreError> save(const StoredSession& session) override {
    enter(Operation::Save);
    return records_.save(session);
  }
  std::expected<void, StoreError> clear() override {
    enter(Operation::Clear);
    return records_.clear();
  }

  // Later calls of `operation` wait until it is released.
  void hold(Operation operation) {
    std::lock_guard lock(mutex_);
    at(operation).held = true;
  }
  void release(Operation operation) {
    {
      std::lock_guard lock(mutex_);
      at(operation).held = false;
    }
    changed_.notify_all();
  }
  void release_all() {
    for (auto op : {Operation::Load, Operation::Save, Operation::Clear}) release(op);
  }
  // Later calls of `operation` throw, as a job that fails on the pool does.
  void fail(Operation operation, std::string what) {
    std::lock_guard lock(mutex_);
    at(operation).failure = std::move(what);
  }

  // True once a call of `operation` is waiting at its gate.
  bool wait_until_held(Operation operation, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return at(operation).waiting > 0; });
  }
  std::size_t calls(Operation operation) const {
    std::lock_guard lock(mutex_);
    return at(operation).calls;
  }

  // The record itself, reached without gates.
  MemorySessionStore& records() { return records_; }

 private:
  struct Gate {
    bool held = false;
    std::size_t waiting = 0;
    std::size_t calls = 0;
    std::optional<std::string> failure;
  };

  Gate& at(Operation operation) { return gates_[static_cast<std::size_t>(operation)]; }
  const Gate& at(Operation operation) const { return gates_[static_cast<std::size_t>(operation)]; }

  void enter(Operation operation) {
    std::unique_lock lock(mutex_);
    Gate& gate = at(operation);
    ++gate.calls;
    ++gate.waiting;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !gate.held; });
    --gate.waiting;
    if (gate.failure) throw std::runtime_error(*gate.failure);
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::array<Gate, 3> gates_;
  MemorySessionStore records_;
};

}  // namespace hushmark::client::test
