#pragma once
// A real OBS audio source (a test microphone) with the module's "hushmark_filter" on it. Audio is
// pushed with obs_source_output_audio from the calling thread, buffer by buffer with contiguous
// timestamps (optionally each at its real time, as a capture device delivers it); libobs runs the
// filter on that thread and hands the filtered buffer to the source's audio capture callback, where
// it is recorded frame by frame.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <obs.h>

namespace hushmark::testing {

struct CensorFilterSettings {
  double delay_secs = 3.0;
  std::string censor_mode = "beep";
  std::string unchecked = "pass";
  std::string active_when = "always";
  std::string language = "en";
};

// The input: the sample of `channel` at input frame `frame`.
using Signal = std::function<float(std::uint64_t frame, std::size_t channel)>;

class FilteredSource {
 public:
  static constexpr std::uint32_t kRate = 48000;
  static constexpr std::size_t kChannels = 2;

  // Fails when OBS does not know "hushmark_filter" (the module is not loaded) or refuses it.
  static std::expected<std::unique_ptr<FilteredSource>, std::string> create(
      const CensorFilterSettings& settings, Signal signal);
  // The same kind of source without the filter: what OBS costs any audio source.
  static std::unique_ptr<FilteredSource> create_unfiltered(Signal signal);
  ~FilteredSource();
  FilteredSource(const FilteredSource&) = delete;
  FilteredSource& operator=(const FilteredSource&) = delete;

  // One buffer of `frames` frames of the signal, at once.
  void push(std::uint32_t frames = 480);
  // `total` frames more, in buffers of `frames`, each pushed when its time has come (timed
  // from the first buffer this source pushed), until `stop` says so (checked before each).
  void push_in_real_time(std::uint64_t total, std::uint32_t frames = 480,
                         const std::function<bool()>& stop = {});
  // Takes the filter off the source and releases it (OBS destroys it).
  void remove_filter();
  // For after libobs has shut down, which destroyed the source and its filter itself: the
  // recording stays, nothing is given back to OBS any more.
  void forget_obs();

  obs_source_t* source() const { return source_; }
  obs_source_t* filter() const { return filter_; }
  std::uint64_t input_frames() const { return input_frames_; }
  const Signal& signal() const { return signal_; }
  // Output frames recorded so far, per channel.
  const std::vector<std::vector<float>>& output() const { return output_; }
  // From now on the output is only counted, not recorded: a long benchmark's recording would
  // keep growing, and its reallocations would be timed with the buffers that cause them.
  void stop_recording() { recording_ = false; }
  std::uint64_t output_frames() const { return output_frames_; }

 private:
  FilteredSource(obs_source_t* source, obs_source_t* filter, Signal signal);
  static void on_capture(void* param, obs_source_t* source, const audio_data* audio, bool muted);

  obs_source_t* source_ = nullptr;
  obs_source_t* filter_ = nullptr;
  Signal signal_;
  std::vector<std::vector<float>> planes_;
  std::vector<std::vector<float>> output_;
  bool recording_ = true;  // the capture runs on the pushing thread
  std::uint64_t output_frames_ = 0;
  std::uint64_t input_frames_ = 0;
  std::uint64_t timestamp_ns_ = 1'000'000'000;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace hushmark::testing
