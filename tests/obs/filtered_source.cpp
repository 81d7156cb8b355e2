/*
 * Drives an OBS source with generated samples and gathers what comes out behind its filters. Each
 * push fills one buffer per channel from the signal and outputs it; libobs calls the capture
 * callback within that same call, so the counters and the recording need no lock. The count of
 * input frames sets both the position in the signal and the due times of real-time pushing. Once
 * libobs has shut down, forget_obs must come before destruction, which otherwise gives the source
 * and filter back.
 */
#include "tests/obs/filtered_source.hpp"

#include <array>
#include <thread>

#include "tests/obs/test_inputs.hpp"
#include "tests/obs/test_mic.hpp"

namespace hushmark::testing {
namespace {

constexpr const char* kFilterId = "hushmark_filter";

}  // namespace

std::expected<std::unique_ptr<FilteredSource>, std::string> FilteredSource::create(
    const CensorFilterSettings& settings, Signal signal) {
  obs_data_t* data = obs_data_create();
  obs_data_set_double(data, "delay_secs", settings.delay_secs);
  obs_data_set_string(data, "censor_mode", settings.censor_mode.c_str());
  obs_data_set_string(data, "unchecked", settings.unchecked.c_str());
  obs_data_set_string(data, "active_when", settings.active_when.c_str());
  obs_data_set_string(data, "language", settings.language.c_str());
  obs_source_t* source = obs_source_create(mic_type(), "Microphone", nullptr, nullptr);
  obs_source_t* filter = obs_source_create_private(kFilterId, "Hushmark", data);
  obs_data_release(data);
  // A filter type OBS does not know still gives a source, with no instance behind it.
  if (source == nullptr || filter == nullptr || obs_obj_get_data(filter) == nullptr) {
    obs_source_release(filter);
    if (source != nullptr) obs_source_remove(source);
    obs_source_release(source);
    return std::unexpected(std::string("could not create the source and its ") + kFilterId +
                           " (is the module loaded?)");
  }
  // Adding the filter takes a reference of its own; the one from creation stays with the object
  // until remove_filter releases it.
  obs_source_filter_add(source, filter);
  return std::unique_ptr<FilteredSource>(new FilteredSource(source, filter, std::move(signal)));
}

std::unique_ptr<FilteredSource> FilteredSource::create_unfiltered(Signal signal) {
  obs_source_t* source = obs_source_create(mic_type(), "Unfiltered microphone", nullptr, nullptr);
  return std::unique_ptr<FilteredSource>(new FilteredSource(source, nullptr, std::move(signal)));
}

FilteredSource::FilteredSource(obs_source_t* source, obs_source_t* filter, Signal signal)
    : source_(source), filter_(filter), signal_(std::move(signal)), planes_(kChannels) {
  obs_source_add_audio_capture_callback(source_, &FilteredSource::on_capture, this);
}

FilteredSource::~FilteredSource() {
  if (source_ == nullptr) return;
  // The callback holds a bare pointer to this object, so it goes before anything else is taken
  // down.
  obs_source_remove_audio_capture_callback(source_, &FilteredSource::on_capture, this);
  remove_filter();
  obs_source_remove(source_);
  obs_source_release(source_);
}

void FilteredSource::remove_filter() {
  if (filter_ == nullptr) return;
  obs_source_filter_remove(source_, filter_);
  obs_source_release(filter_);
  filter_ = nullptr;
}

void FilteredSource::forget_obs() {
  source_ = nullptr;
  filter_ = nullptr;
}

void FilteredSource::on_capture(void* param, obs_source_t*, const audio_data* audio, bool) {
  auto* self = static_cast<FilteredSource*>(param);
  self->output_frames_ += audio->frames;
  if (!self->recording_) return;
  if (self->output_.empty()) self->output_.resize(kChannels);
  for (std::size_t c = 0; c < kChannels; ++c) {
    auto& out = self->output_[c];
    if (audio->data[c] == nullptr) {
      // A missing plane is recorded as silence, which keeps both channels equally long and in step
      // with the input.
      out.insert(out.end(), audio->frames, 0.0f);
      continue;
    }
    const auto* samples = reinterpret_cast<const float*>(audio->data[c]);
    out.insert(out.end(), samples, samples + audio->frames);
  }
}

void FilteredSource::push(std::uint32_t frames) {
  if (input_frames_ == 0) started_ = std::chrono::steady_clock::now();
  std::array<const float*, kChannels> planes{};
  for (std::size_t c = 0; c < kChannels; ++c) {
    planes_[c].resize(frames);
    for (std::uint32_t i = 0; i < frames; ++i) planes_[c][i] = signal_(input_frames_ + i, c);
    planes[c] = planes_[c].data();
  }
  output_float_planes(source_, planes, frames, kRate, timestamp_ns_);
  input_frames_ += frames;
  timestamp_ns_ += static_cast<std::uint64_t>(frames) * 1'000'000'000ull / kRate;
}

void FilteredSource::push_in_real_time(std::uint64_t total, std::uint32_t frames,
                                       const std::function<bool()>& stop) {
  const std::uint64_t until = input_frames_ + total;
  while (input_frames_ < until) {
    if (stop && stop()) return;
    if (input_frames_ > 0) {
      // Due times count from the first push, not from the last wake-up, so lateness does not add
      // up: after 4800 frames the next buffer is due at 100 ms.
      const auto due = started_ + std::chrono::microseconds(input_frames_ * 1'000'000 / kRate);
      std::this_thread::sleep_until(due);
    }
    // The last buffer may be shorter: 1000 frames in buffers of 480 go out as 480, 480 and 40.
    push(static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, until - input_frames_)));
  }
}

}  // namespace hushmark::testing
