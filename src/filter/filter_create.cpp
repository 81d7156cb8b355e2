// Creating a filter instance: its audio path, its session, its video-sync entry and its
// "enable" handler; and its display name.

#include <chrono>
#include <limits>
#include <memory>
#include <utility>

#include "client/core/log.hpp"
#include "client/session/session_channels.hpp"
#include "client/session/spawn_session.hpp"
#include "src/filter/audio/audio_path_factory.hpp"
#include "src/filter/audio/filter_audio.hpp"
#include "src/filter/filter_host.hpp"
#include "src/filter/filter_lifecycle.hpp"
#include "src/filter/filter_log_target.hpp"
#include "src/filter/video_sync/video_sync.hpp"
#include "src/filter/video_sync/video_tick.hpp"
#include "src/lib/guard.hpp"
#include "src/lib/locale.hpp"
#include "src/plugin/plugin_context_cell.hpp"

namespace hushmark::obs {
namespace {

FilterState* create(obs_data_t* settings, obs_source_t* source) {
  const PluginContext& context = plugin_context();
  if (!context.present()) return nullptr;
  // Only while a task is started on it: tasks keep executors, never the run time. Once the
  // module has unloaded there is none, and a filter whose session could never run would delay
  // the audio and censor nothing: no instance either.
  std::shared_ptr<client::Runtime> runtime = context.runtime->lock();
  if (!runtime) return nullptr;

  migrate_settings(settings);
  FilterSettings filter_settings = read_filter_settings(settings);

  obs_audio_info audio_info{};
  if (!obs_get_audio_info(&audio_info) || audio_info.samples_per_sec == 0) return nullptr;
  const std::uint32_t rate = audio_info.samples_per_sec;

  auto parts = make_audio_path(rate, audio_config_from_settings(filter_settings, rate));
  if (!parts) {
    log_error(kFilterLogTarget, "unsupported sample rate {}: {}", rate, parts.error());
    return nullptr;
  }
  parts->path->source = source;
  SharedParentSlot parent = parts->path->parent;

  WeakSourceRef weak_filter;
  if (SourceRef strong{obs_source_get_ref(source)})
    weak_filter.reset(obs_source_get_weak_source(strong.get()));
  auto host = std::make_shared<FilterHost>(parent, std::move(weak_filter));

  SessionEnds ends = std::move(parts->session);
  client::SessionChannels channels{
      .spans = std::move(ends.spans),
      .audio = std::move(ends.chunks),
      .audio_bell = std::move(ends.chunk_bell),
      .hold = std::move(ends.hold),
      .faded_frames = std::move(ends.faded_frames),
      .gaps = std::move(ends.gap_count),
      .latency = parts->path->audio.resampler.latency(),
      .rate = rate,
      .bell_threshold = std::move(ends.bell_threshold),
  };
  client::SessionHandle session =
      client::spawn_session(runtime->executor(), context.shared, std::move(channels),
                            session_config_from_settings(filter_settings), std::move(host));
  runtime.reset();

  // The entry takes the next key of the process: only once nothing can refuse the instance.
  auto* state = new FilterState{
      .source = source,
      .parent = std::move(parent),
      .audio = std::move(parts->path),
      .config_tx = std::move(parts->configs),
      .session = std::move(session),
      .settings_lock = {},
      .settings = std::move(filter_settings),
      .entry_lock = {},
      .entry = {},
      .shared = context.shared,
      .tick_ms = 0,
      .sample_rate = rate,
      .enable_connected = false,
  };
  {
    std::lock_guard lock(state->entry_lock);
    set_entry_values(state->entry, state->settings);
    state->entry.enabled = true;
    register_video_sync(state->entry);
  }

  connect_enable(*state);
  return state;
}

}  // namespace

void* filter_create(obs_data_t* settings, obs_source_t* source) noexcept {
  if (settings == nullptr || source == nullptr) return nullptr;
  return guarded_call([&]() -> void* { return create(settings, source); },
                      static_cast<void*>(nullptr));
}

const char* filter_get_name(void*) noexcept {
  return locale_text_ref("Filter.Name");
}

obs_audio_data* filter_audio_callback(void* data, obs_audio_data* audio) noexcept {
  if (data == nullptr) return audio;
  return filter_audio(static_cast<FilterState*>(data)->audio.get(), audio);
}

void filter_video_tick_callback(void* data, float seconds) noexcept {
  if (data == nullptr) return;
  filter_video_tick(&static_cast<FilterState*>(data)->tick_ms, seconds);
}

}  // namespace hushmark::obs
