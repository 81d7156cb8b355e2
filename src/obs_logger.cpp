#include "src/obs_logger.hpp"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <thread>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <immintrin.h>
#endif

#include <util/base.h>

namespace hushmark::obs {
namespace {

enum InstallState : int { kNotInstalled = 0, kInstalling = 1, kInstalled = 2 };
std::atomic<int> g_install_state{kNotInstalled};

constexpr std::string_view kPassingPrefixes[] = {"obs_hushmark", "client", "dsp"};

void pause_hint() noexcept {
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

int obs_log_level(log::Level level) noexcept {
  switch (level) {
    case log::Level::Error:
      return LOG_ERROR;
    case log::Level::Warn:
      return LOG_WARNING;
    case log::Level::Info:
      return LOG_INFO;
    case log::Level::Debug:
    case log::Level::Trace:
      return LOG_DEBUG;
  }
  return LOG_DEBUG;
}

bool ObsLogger::enabled(log::Level level, std::string_view target) const {
  if (static_cast<int>(level) > log::max_level()) return false;
  // Only the module's own targets: libraries it uses never reach the OBS log.
  return std::ranges::any_of(kPassingPrefixes,
                             [&](std::string_view prefix) { return target.starts_with(prefix); });
}

void ObsLogger::log(const log::Record& record) {
  if (!enabled(record.level, record.target)) return;
  std::string text = "[Hushmark] ";
  text.append(record.message);
  std::erase(text, '\0');
  // The message is an argument, never a format: a '%' in it is printed as it is.
  blog(obs_log_level(record.level), "%s", text.c_str());
}

void ObsLogger::flush() {}

void install_obs_logger() noexcept {
  int expected = kNotInstalled;
  if (g_install_state.compare_exchange_strong(expected, kInstalling, std::memory_order_acq_rel)) {
    // Built in static storage and never destroyed: OBS threads may still log while the
    // process exits, and installing can neither allocate nor fail.
    alignas(ObsLogger) static unsigned char storage[sizeof(ObsLogger)];
    log::set_logger(new (storage) ObsLogger());
    g_install_state.store(kInstalled, std::memory_order_release);
    log::set_max_level(static_cast<int>(log::Level::Info));
    return;
  }
  while (g_install_state.load(std::memory_order_acquire) == kInstalling) pause_hint();
}

}  // namespace hushmark::obs
