#pragma once
// Audio for sources whose output a test does not look at, as a capture device delivers it:
// 10 ms of stereo audio every 10 ms into each source, from a thread of its own (the sources'
// filters run on it).

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <obs.h>

namespace hushmark::testing {

class AudioPump {
 public:
  explicit AudioPump(std::vector<obs_source_t*> sources);
  ~AudioPump();
  AudioPump(const AudioPump&) = delete;
  AudioPump& operator=(const AudioPump&) = delete;
  void stop();
  // Buffers pushed into every source so far.
  std::uint64_t buffers() const { return buffers_.load(); }

 private:
  void run();
  std::vector<obs_source_t*> sources_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> buffers_{0};
  std::thread thread_;
};

}  // namespace hushmark::testing
