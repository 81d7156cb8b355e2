#pragma once
// The process logger that carries every log line of the module into the OBS log.

#include <string_view>

#include "client/core/log.hpp"

namespace hushmark::obs {

// Forwards records of the module's own targets to blog() with the "[Hushmark] " prefix.
class ObsLogger final : public log::Logger {
 public:
  bool enabled(log::Level level, std::string_view target) const override;
  void log(const log::Record& record) override;
  void flush() override;
};

// The OBS log level for a record level (debug and trace share LOG_DEBUG).
int obs_log_level(log::Level level) noexcept;

// Installs the ObsLogger once per process with the maximum level Info; later calls (also from
// other threads while the first one runs) leave the logger and the level as they are.
void install_obs_logger() noexcept;

}  // namespace hushmark::obs
