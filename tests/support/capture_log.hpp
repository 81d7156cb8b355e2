/*
 * Makes itself the current logger on construction and puts the earlier logger and level back on
 * destruction, so nested captures must be destroyed in reverse order. Threads that log append
 * under a mutex and then signal a condition variable. The queries take the same mutex and hand out
 * copies, so a test can read or wait while other threads are still logging.
 */
#pragma once
// Installs a logger that keeps every record, so tests can assert on exact log lines.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/log.hpp"

namespace hushmark::testing {

struct CapturedRecord {
  log::Level level;
  std::string target;
  std::string message;
};

class CaptureLog final : public log::Logger {
 public:
  explicit CaptureLog(int max_level = 5)
      : previous_(log::current_logger()), previous_level_(log::max_level()) {
    // The members are already built when this body runs, so a record arriving at once from another
    // thread finds a working mutex and vector.
    log::set_logger(this);
    log::set_max_level(max_level);
  }
  ~CaptureLog() override {
    log::set_logger(previous_);
    log::set_max_level(previous_level_);
  }
  CaptureLog(const CaptureLog&) = delete;
  CaptureLog& operator=(const CaptureLog&) = delete;

  bool enabled(log::Level, std::string_view) const override { return true; }
  void log(const log::Record& r) override {
    {
      std::lock_guard lock(mutex_);
      records_.push_back({r.level, std::string(r.target), std::string(r.message)});
    }
    // Signalled after the lock is released, so a woken waiter can take the mutex.
    logged_.notify_all();
  }

  std::vector<CapturedRecord> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }
  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& r : records_) out.push_back(r.message);
    return out;
  }
  bool contains(std::string_view message) const {
    std::lock_guard lock(mutex_);
    for (const auto& r : records_)
      if (r.message == message) return true;
    return false;
  }
  // Waits until a record with exactly this message has been logged (true) or `limit` passed.
  bool wait_for(std::string_view message, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // The condition is also tested before the first wait, so a message logged earlier counts
    // unless clear() has removed it.
    return logged_.wait_for(lock, limit, [&] {
      for (const auto& r : records_)
        if (r.message == message) return true;
      return false;
    });
  }
  void clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  std::vector<CapturedRecord> records_;
  log::Logger* previous_;
  int previous_level_;
};

}  // namespace hushmark::testing
