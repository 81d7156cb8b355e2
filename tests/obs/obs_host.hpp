#pragma once
// A headless libobs for module tests and the demo: started once per process (48 kHz stereo
// audio), with the OBS log captured. Test programs shut it down when their tests are over
// (obs_host_environment.cpp); other programs call shutdown themselves.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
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
  // The first line (logged before or during the wait) that satisfies `matches`; none when no
  // such line came within `limit`.
  std::optional<ObsLogLine> wait_for_log(const std::function<bool(const ObsLogLine&)>& matches,
                                         std::chrono::milliseconds limit) const;
  // The first line holding `text` anywhere.
  std::optional<ObsLogLine> wait_for_log_containing(std::string_view text,
                                                    std::chrono::milliseconds limit) const;
  void clear_log();

  // A module opened from the small test library whose data folder is the repository's data/,
  // so that obs_module_load_locale reads the real locale files.
  obs_module_t* data_module();

  void shutdown();
  bool running() const { return running_; }

 private:
  ObsHost();
  static void on_log(int level, const char* format, va_list args, void* param);

  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  std::vector<ObsLogLine> lines_;
  obs_module_t* data_module_ = nullptr;
  bool running_ = false;
};

}  // namespace hushmark::testing
