#pragma once
// The built hushmark module inside a headless libobs, as OBS loads it: opened from its file with
// the repository's data/ folder, its exports called through the names OBS looks up. Before it is
// opened, the process environment points it at a loopback account service (signed in from a
// session file, a pro plan) and a loopback live service that accepts every connection, so that
// its filters' sessions can go live. All of it lives until the process ends.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <obs-module.h>

#include "src/lib/source_ref.hpp"
#include "tests/support/fake_live_service.hpp"
#include "tests/support/fake_service.hpp"

namespace hushmark::testing {

using namespace std::chrono_literals;

struct ModuleServices {
  std::unique_ptr<FakeService> api;
  std::unique_ptr<FakeLiveService> live;
  std::string access_token;
};

// The services, started (and the environment set) on first use.
ModuleServices& module_services();

// The module, opened and initialised on first use (which loads it once).
obs_module_t* hushmark_module();

// An export of the module; null when it has none of that name.
void* module_symbol(const char* name);

// The module's log lines as OBS receives them: "[Hushmark] " and the message.
std::string hushmark_line(std::string_view message);
// Waits until OBS has logged exactly that line at that level.
bool wait_for_log(int level, std::string_view text, std::chrono::milliseconds limit = 10s);
std::size_t log_count(int level, std::string_view text);

// A public audio input of a test type; with `video` it has asynchronous video too, like a camera
// with a microphone.
obs::SourceRef create_mic(const char* name, bool video = false);

// A hushmark filter created from settings (null: none) and added to source. Counts the
// sessions the module has started in this process.
struct ModuleFilter {
  obs::SourceRef filter;
  std::uint64_t session = 0;  // the module's session number; 0 when no instance was made
};
ModuleFilter add_hushmark_filter(obs_source_t* source, obs_data_t* settings = nullptr,
                                 const char* name = "Hushmark");

// The session status line of a filter's session.
std::string status_line(const ModuleFilter& filter, std::string_view status);
std::string live_line(const ModuleFilter& filter);
std::string stopped_line(const ModuleFilter& filter);

// Pushes 10 ms of stereo audio every 10 ms into each source, from a thread of its own (the
// filters run on it).
class AudioPump {
 public:
  explicit AudioPump(std::vector<obs_source_t*> sources);
  ~AudioPump();
  AudioPump(const AudioPump&) = delete;
  AudioPump& operator=(const AudioPump&) = delete;
  void stop();
  std::uint64_t buffers() const { return buffers_.load(); }

 private:
  void run();
  std::vector<obs_source_t*> sources_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> buffers_{0};
  std::thread thread_;
};

// Names of this process's threads that the module's run time started.
std::size_t hushmark_threads();

}  // namespace hushmark::testing
