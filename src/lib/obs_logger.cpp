#include "src/lib/obs_logger.hpp"

#include <algorithm>
#include <new>
#include <string>

#include <util/base.h>

namespace hushmark::obs {
namespace {

constexpr std::string_view kPassingPrefixes[] = {"obs_hushmark", "client", "dsp"};

struct LevelMapping {
  log::Level level;
  int obs_level;
};
// OBS has no level below debug: trace shares it.
constexpr LevelMapping kObsLevels[] = {
    {log::Level::Error, LOG_ERROR}, {log::Level::Warn, LOG_WARNING}, {log::Level::Info, LOG_INFO},
    {log::Level::Debug, LOG_DEBUG}, {log::Level::Trace, LOG_DEBUG},
};

}  // namespace

int obs_log_level(log::Level level) noexcept {
  const auto* found = std::ranges::find(kObsLevels, level, &LevelMapping::level);
  return found == std::ranges::end(kObsLevels) ? LOG_DEBUG : found->obs_level;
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
  // A function-local static: the first call installs, and concurrent first calls wait for it.
  static const bool installed = [] {
    // Built in static storage and never destroyed: OBS threads may still log while the
    // process exits, and installing can neither allocate nor fail.
    alignas(ObsLogger) static unsigned char storage[sizeof(ObsLogger)];
    log::set_logger(new (storage) ObsLogger());
    log::set_max_level(static_cast<int>(log::Level::Info));
    return true;
  }();
  (void)installed;
}

}  // namespace hushmark::obs
