/*
 * Keeps the installed logger and the level limit in two process-wide atomics, so threads can read
 * or replace either without a lock.
 */
#include "client/core/log.hpp"

namespace hushmark::log {
namespace {
std::atomic<Logger*> g_logger{nullptr};
std::atomic<int> g_max_level{0};
}  // namespace

void set_logger(Logger* logger) noexcept {
  // Pairs with the acquire load in current_logger: a thread that sees the new pointer also sees
  // the logger fully built.
  g_logger.store(logger, std::memory_order_release);
}
Logger* current_logger() noexcept {
  return g_logger.load(std::memory_order_acquire);
}

void set_max_level(int level) noexcept {
  g_max_level.store(level, std::memory_order_release);
}
int max_level() noexcept {
  return g_max_level.load(std::memory_order_acquire);
}

namespace detail {
bool passes(Level level, std::string_view target) noexcept {
  if (static_cast<int>(level) > max_level()) return false;
  Logger* logger = current_logger();
  return logger != nullptr && logger->enabled(level, target);
}

void emit(Level level, std::string_view target, std::string_view message,
          const std::source_location& where) noexcept {
  // Loaded afresh, since the logger may have been replaced or cleared after passes() asked it.
  Logger* logger = current_logger();
  if (logger == nullptr) return;
  try {
    logger->log(Record{level, target, message, where.file_name(), where.line()});
  } catch (...) {
  }
}
}  // namespace detail

}  // namespace hushmark::log
