#pragma once
// Outputs of test types under the ids OBS's own outputs have (replay buffer, virtual camera,
// previews) and one of a streaming kind: raw audio outputs that do nothing with the audio but
// are active, as far as OBS tells, from start to stop.

#include <obs.h>

namespace hushmark::testing {

inline constexpr const char* kStreamOutputId = "hushmark_test_stream";

// Starts OBS's video (llvmpipe under Xvfb) once per process: outputs need it, and so does a
// test that wants OBS's video thread ticking and rendering sources.
void start_obs_video();

class TestOutput {
 public:
  // Registers the type of that id once per process and creates an output of it.
  explicit TestOutput(const char* id);
  ~TestOutput();
  TestOutput(const TestOutput&) = delete;
  TestOutput& operator=(const TestOutput&) = delete;

  bool start();
  void stop();
  obs_output_t* get() const { return output_; }

 private:
  obs_output_t* output_ = nullptr;
};

}  // namespace hushmark::testing
