#pragma once
// The whole module inside a headless libobs, against the loopback service: the built module
// loaded by path, the service's environment exported before the first filter is created, and
// helpers to wait for the session's log lines and to compare the filter's output with the
// input it was given.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/obs/filtered_source.hpp"
#include "tests/obs/loopback_account.hpp"

namespace hushmark::testing {

using namespace std::chrono_literals;

inline constexpr double kStreamRate = 16000.0;
inline constexpr double kObsRate = 48000.0;

// The recognition stream's lag behind the input, in 16 kHz samples (the module's resampler).
std::uint64_t resampler_latency();

// The filter frame of time t on a connection's stream whose first sample has 16 kHz position
// `origin`: how the session places the service's times on the audio.
std::uint64_t stream_frame(double t, std::uint64_t origin = 0);
// The stream time of input second s on a connection that began with the first sample.
double stream_time(double input_seconds);

// [start, end) in output frames.
struct FrameSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
// Where the session puts a profane word on a stream that began with the first sample.
FrameSpan censored_span(const StreamWord& word);

// The beep the filter mixes in at output frame p, at full strength.
float beep_at(std::uint64_t p);

// The edge length of a censored span and of the hold's fade, in frames at 48 kHz.
inline constexpr std::uint64_t kRamp = 240;

// The low-level input every test plays: never silent, different from frame to frame and from
// channel to channel, far below the loudness the word server takes for speech.
float quiet_sample(std::uint64_t frame, std::size_t channel);
// quiet_sample, with a 440 Hz tone of amplitude 0.5 on both channels inside the given input
// seconds: a word, as far as the word server's loudness is concerned.
Signal signal_with_bursts(std::vector<std::pair<double, double>> bursts);

// Mismatches between the output and the delayed input over [from, to) output frames, with the
// first few described; empty when they agree exactly.
std::string compare_with_delayed_input(const FilteredSource& source, std::uint64_t delay,
                                       std::uint64_t from, std::uint64_t to);
// The same against the value expected at each frame and channel (the beep, or silence).
std::string compare_with(const FilteredSource& source, std::uint64_t from, std::uint64_t to,
                         const std::function<float(std::uint64_t, std::size_t)>& expected);

struct LiveLine {
  int session = 0;
  std::uint64_t input_frames = 0;  // pushed when the line was seen
};

class ModuleTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // Whether the saved session is written before the module starts (the default) or the
  // program's tests sign in themselves; set before the suite starts.
  static bool stored_session_;

 protected:
  static LoopbackAccount& account() { return *account_; }

  std::unique_ptr<FilteredSource> make_source(const CensorFilterSettings& settings,
                                              Signal signal = quiet_sample);
  // Pushes the source's signal in real time until the n-th "session {k} live:" line of this
  // process appears (n counted from 1), or `limit` has passed.
  std::optional<LiveLine> push_until_live(FilteredSource& source, std::size_t n = 1,
                                          std::chrono::milliseconds limit = 15s);

 private:
  static std::unique_ptr<LoopbackAccount> account_;
};

}  // namespace hushmark::testing
