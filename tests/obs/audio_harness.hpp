#pragma once
// A real OBS audio source with a test filter on it whose audio callback is the module's
// filter_audio. Audio is pushed with obs_source_output_audio from the test thread; libobs runs
// the source's filters on that thread and then hands the filtered buffer to the source's
// audio capture callbacks, where it is recorded frame by frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <obs.h>

#include "client/core/channel.hpp"
#include "client/session/audio_types.hpp"
#include "src/filter/audio/audio_path_factory.hpp"
#include "src/filter/audio/audio_state.hpp"

namespace hushmark::testing {

using obs::SessionEnds;

struct AudioFilterOptions {
  std::uint32_t rate = 48000;
  obs::AudioConfig config{120000, 48000, false};
  std::size_t chunk_capacity = obs::kAudioChannelCapacity;
  // Off: the filtered audio is only counted, so that pushing a buffer allocates nothing on the
  // test's side once the first buffer has sized the input planes.
  bool record_output = true;
};

// The input signal: never silent, different from frame to frame and channel to channel.
float input_sample(std::uint64_t frame, std::size_t channel);

class AudioFilterHarness {
 public:
  explicit AudioFilterHarness(const AudioFilterOptions& options = {});
  ~AudioFilterHarness();
  AudioFilterHarness(const AudioFilterHarness&) = delete;
  AudioFilterHarness& operator=(const AudioFilterHarness&) = delete;

  // Pushes buffers of `frames` frames of input_sample() with contiguous timestamps until
  // `total` input frames more have gone out. Channels follow the OBS speaker layout given.
  void push(std::uint64_t total, std::uint32_t frames = 1024,
            speaker_layout layout = SPEAKERS_STEREO);
  // One buffer at an explicit timestamp offset from the contiguous one.
  void push_one(std::uint32_t frames, std::int64_t timestamp_shift_ns,
                speaker_layout layout = SPEAKERS_STEREO);

  // Releases the source the filter is on, and so destroys it (while it is destroyed,
  // obs_source_get_ref on it fails), then puts the filter on a new source that takes over the
  // recording. `while_destroyed` runs from inside the destruction, as the filter leaves it.
  void replace_source(std::function<void(obs_source_t* dying)> while_destroyed);

  obs_source_t* source() const { return source_; }
  obs_source_t* filter() const { return filter_; }
  obs::AudioPath& path() const { return *path_; }
  SessionEnds& session() { return session_; }
  // The settings callbacks' end of the audio-settings queue.
  client::Sender<obs::AudioConfig>& configs() { return configs_; }

  // Output frames recorded so far, per channel (as many channels as the last buffer had).
  const std::vector<std::vector<float>>& output() const { return output_; }
  std::uint64_t input_frames() const { return input_frames_; }
  std::size_t buffers_seen() const { return buffers_seen_; }

  // Every chunk waiting in the audio channel.
  std::vector<client::AudioChunk> drain_chunks();

 private:
  AudioFilterHarness(const AudioFilterOptions& options, obs::AudioPathParts made);
  static void on_capture(void* param, obs_source_t* source, const audio_data* audio, bool muted);

  obs_source_t* source_ = nullptr;
  obs_source_t* filter_ = nullptr;
  obs::AudioPath* path_ = nullptr;  // owned by the filter
  client::Sender<obs::AudioConfig> configs_;
  SessionEnds session_;
  bool record_output_;
  std::vector<std::vector<float>> input_planes_;  // reused from buffer to buffer
  std::vector<std::vector<float>> output_;
  std::uint64_t input_frames_ = 0;
  std::uint64_t timestamp_ns_ = 1'000'000'000;
  std::size_t buffers_seen_ = 0;
  std::uint32_t rate_;
};

}  // namespace hushmark::testing
