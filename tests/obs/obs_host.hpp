#pragma once
// A headless libobs for module tests: started once per test process (48 kHz stereo audio),
// with the OBS log captured, and shut down when the process's tests are over.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <obs.h>

namespace hushmark::testing {

struct ObsLogLine {
  int level;
  std::string text;
};

class ObsHost {
 public:
  // Starts libobs on first use.
  static ObsHost& get();

  std::vector<ObsLogLine> log() const;
  // Lines that begin with prefix.
  std::vector<ObsLogLine> log_with_prefix(std::string_view prefix) const;
  bool log_contains(int level, std::string_view text) const;
  void clear_log();

  // A module opened from the small test library whose data folder is the repository's data/,
  // so that obs_module_load_locale reads the real locale files.
  obs_module_t* data_module();

  void shutdown();

 private:
  ObsHost();
  static void on_log(int level, const char* format, va_list args, void* param);

  mutable std::mutex mutex_;
  std::vector<ObsLogLine> lines_;
  obs_module_t* data_module_ = nullptr;
  bool running_ = false;
};

}  // namespace hushmark::testing
