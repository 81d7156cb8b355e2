/*
 * Runs an audio path as a filter on a source inside a real libobs, feeds it synthetic samples and
 * collects what comes out. The constructor hands the path to the filter's create callback through
 * a file-wide pointer, since libobs calls that function itself. Each push then goes through libobs
 * into the filter and on to the capture callback, while the chunks meant for the session are
 * drained separately. The frame and timestamp counters run on across pushes, and also when the
 * source is replaced under the living filter.
 */
#include "tests/obs/audio_harness.hpp"

#include <cstdint>
#include <stdexcept>

#include <gtest/gtest.h>

#include "src/filter/audio/filter_audio.hpp"
#include "tests/obs/obs_host.hpp"

namespace hushmark::testing {
namespace {

constexpr const char* kSourceId = "hushmark_test_audio_source";
constexpr const char* kFilterId = "hushmark_test_audio_filter";

// The record the next created test filter takes over.
obs::AudioPath* g_pending_path = nullptr;

void register_types() {
  // The static initialiser runs once per process, so further harnesses reuse the two registered
  // types.
  static const bool registered = [] {
    obs_source_info source{};
    source.id = kSourceId;
    source.type = OBS_SOURCE_TYPE_INPUT;
    source.output_flags = OBS_SOURCE_AUDIO;
    source.get_name = [](void*) { return "Test audio"; };
    source.create = [](obs_data_t*, obs_source_t* self) -> void* { return self; };
    source.destroy = [](void*) {};
    obs_register_source(&source);

    obs_source_info filter{};
    filter.id = kFilterId;
    filter.type = OBS_SOURCE_TYPE_FILTER;
    filter.output_flags = OBS_SOURCE_AUDIO;
    filter.get_name = [](void*) { return "Test censor"; };
    filter.create = [](obs_data_t*, obs_source_t* self) -> void* {
      obs::AudioPath* path = g_pending_path;
      // Clearing the pointer marks the path as taken: the filter now owns it and frees it in
      // destroy, and the constructor reads the null as proof that this callback ran.
      g_pending_path = nullptr;
      if (path != nullptr) path->source = self;
      return path;
    };
    filter.destroy = [](void* data) { delete static_cast<obs::AudioPath*>(data); };
    filter.filter_audio = [](void* data, obs_audio_data* audio) {
      return obs::filter_audio(static_cast<obs::AudioPath*>(data), audio);
    };
    obs_register_source(&filter);
    return true;
  }();
  (void)registered;
}

// Rounds down: 1024 frames at 48000 Hz give 21,333,333 ns. Multiplying first keeps the fraction of
// a second, and fits 64 bits up to about 18 billion frames.
std::uint64_t frames_to_ns(std::uint64_t frames, std::uint32_t rate) {
  return frames * 1'000'000'000ull / rate;
}

// The filter's audio record as filter creation builds it, with the session's ends.
obs::AudioPathParts make_path(const AudioFilterOptions& options) {
  auto made = obs::make_audio_path(options.rate, options.config, options.chunk_capacity);
  if (!made) throw std::runtime_error(made.error());
  return std::move(*made);
}

}  // namespace

// Values stay from 0.1 to just under 0.6, so input is never mistaken for silence. Frame 3 of
// channel 1 gives (21 + 131) % 1000 = 152, hence 0.176. The pattern repeats every 1000 frames.
float input_sample(std::uint64_t frame, std::size_t channel) {
  return 0.1f + 0.5f * static_cast<float>((frame * 7 + channel * 131) % 1000) / 1000.0f;
}

// The comma operator makes sure the libobs host exists before the path is built.
AudioFilterHarness::AudioFilterHarness(const AudioFilterOptions& options)
    : AudioFilterHarness(options, (ObsHost::get(), make_path(options))) {}

AudioFilterHarness::AudioFilterHarness(const AudioFilterOptions& options, obs::AudioPathParts made)
    : configs_(std::move(made.configs)),
      session_(std::move(made.session)),
      record_output_(options.record_output),
      rate_(options.rate) {
  register_types();
  // Kept as a plain pointer for access only, valid as long as the filter lives.
  path_ = made.path.get();
  g_pending_path = made.path.release();
  source_ = obs_source_create(kSourceId, "test audio", nullptr, nullptr);
  filter_ = obs_source_create_private(kFilterId, "test censor", nullptr);
  if (source_ == nullptr || filter_ == nullptr || g_pending_path != nullptr)
    throw std::runtime_error("could not create the test source and filter");
  obs_source_filter_add(source_, filter_);
  obs_source_add_audio_capture_callback(source_, &AudioFilterHarness::on_capture, this);
}

AudioFilterHarness::~AudioFilterHarness() {
  // Goes first, because the callback holds a pointer to this harness.
  obs_source_remove_audio_capture_callback(source_, &AudioFilterHarness::on_capture, this);
  obs_source_filter_remove(source_, filter_);
  obs_source_release(filter_);
  obs_source_remove(source_);
  obs_source_release(source_);
}

// Destroys the source while the harness's own reference keeps the filter and its state alive, then
// attaches that filter to a new source. The callable runs during the destruction and may be empty.
void AudioFilterHarness::replace_source(std::function<void(obs_source_t* dying)> while_destroyed) {
  struct Watch {
    std::function<void(obs_source_t*)> body;
    obs_source_t* dying;
  } watch{std::move(while_destroyed), source_};
  // libobs takes its filters off a source it destroys, and says so on the source's
  // "filter_remove" signal before the filter's parent is cleared.
  auto on_remove = [](void* param, calldata_t*) {
    auto* w = static_cast<Watch*>(param);
    if (w->body) w->body(w->dying);
  };
  // The handler is not disconnected by hand: it goes away with the source, so the stack-held watch
  // must outlive the release below.
  signal_handler_connect(obs_source_get_signal_handler(source_), "filter_remove", on_remove,
                         &watch);
  obs_source_remove_audio_capture_callback(source_, &AudioFilterHarness::on_capture, this);
  obs_source_remove(source_);
  obs_source_release(source_);  // the last strong reference: destroys it here, on this thread

  source_ = obs_source_create(kSourceId, "test audio (replacement)", nullptr, nullptr);
  if (source_ == nullptr) throw std::runtime_error("could not create the replacement source");
  obs_source_filter_add(source_, filter_);
  obs_source_add_audio_capture_callback(source_, &AudioFilterHarness::on_capture, this);
}

void AudioFilterHarness::on_capture(void* param, obs_source_t*, const audio_data* audio, bool) {
  auto* self = static_cast<AudioFilterHarness*>(param);
  // Without recording nothing is appended, so the harness adds no allocations to those a test
  // counts on this thread.
  if (!self->record_output_) {
    ++self->buffers_seen_;
    return;
  }
  std::size_t channels = 0;
  while (channels < MAX_AV_PLANES && audio->data[channels] != nullptr) ++channels;
  // A channel that first appears late is padded with silence for the frames already recorded:
  // after 1024 mono frames, a stereo buffer starts channel 1 with 1024 zeros.
  if (self->output_.size() < channels) {
    const std::size_t frames = self->output_.empty() ? 0 : self->output_[0].size();
    self->output_.resize(channels, std::vector<float>(frames, 0.0f));
  }
  for (std::size_t c = 0; c < self->output_.size(); ++c) {
    auto& out = self->output_[c];
    if (c < channels) {
      const auto* samples = reinterpret_cast<const float*>(audio->data[c]);
      out.insert(out.end(), samples, samples + audio->frames);
    } else {
      // A channel missing from this buffer gets silence, which keeps all recorded planes equally
      // long.
      out.insert(out.end(), audio->frames, 0.0f);
    }
  }
  ++self->buffers_seen_;
}

// Sends whole buffers only, so the total is rounded up: 1025 frames in buffers of 1024 push 2048.
// The buffer size must not be zero, or the loop would not end.
void AudioFilterHarness::push(std::uint64_t total, std::uint32_t frames, speaker_layout layout) {
  for (std::uint64_t done = 0; done < total; done += frames) push_one(frames, 0, layout);
}

void AudioFilterHarness::push_one(std::uint32_t frames, std::int64_t timestamp_shift_ns,
                                  speaker_layout layout) {
  const std::size_t channels = get_audio_channels(layout);
  // The planes are reused between calls, so pushing buffers of a size already seen needs no new
  // memory here.
  auto& planes = input_planes_;
  if (planes.size() < channels) planes.resize(channels);
  for (std::size_t c = 0; c < channels; ++c) {
    planes[c].resize(frames);
    for (std::uint32_t i = 0; i < frames; ++i) planes[c][i] = input_sample(input_frames_ + i, c);
  }

  obs_source_audio audio{};
  for (std::size_t c = 0; c < channels; ++c)
    audio.data[c] = reinterpret_cast<const std::uint8_t*>(planes[c].data());
  audio.frames = frames;
  audio.speakers = layout;
  audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
  audio.samples_per_sec = rate_;
  // A negative shift wraps to a large unsigned value, and the addition wraps back, so -5 moves the
  // time 5 ns earlier. The shift stays in effect for later buffers.
  timestamp_ns_ += static_cast<std::uint64_t>(timestamp_shift_ns);
  audio.timestamp = timestamp_ns_;
  obs_source_output_audio(source_, &audio);
  input_frames_ += frames;
  timestamp_ns_ += frames_to_ns(frames, rate_);
}

std::vector<client::AudioChunk> AudioFilterHarness::drain_chunks() {
  // The session waits on the bell, not on the channel: every chunk must have rung it.
  const bool rung = session_.chunk_bell->take();
  std::vector<client::AudioChunk> out;
  while (auto chunk = session_.chunks.try_receive()) out.push_back(std::move(*chunk));
  // Checks both directions: chunks without a ring fail, and so does a ring with no chunk behind
  // it. One ring may cover several chunks.
  EXPECT_EQ(rung, !out.empty());
  return out;
}

}  // namespace hushmark::testing
