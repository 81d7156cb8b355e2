// Settings reaching a filter (update, load) and its enabled state changing: what the audio
// thread, the session and video sync are told.

#include "src/filter/filter_lifecycle.hpp"
#include "src/filter/video_sync/video_sync.hpp"
#include "src/lib/guard.hpp"

namespace hushmark::obs {
namespace {

// Under the settings lock: the audio thread and the session get the new settings.
void pass_on_settings(FilterState& state, const FilterSettings& settings) {
  (void)state.config_tx.try_send(audio_config_from_settings(settings, state.sample_rate));
  state.session.update_settings(session_config_from_settings(settings));
}

// Under the entry lock: a changed enabled state is stored and registered.
void note_enabled(FilterState& state, bool enabled) {
  if (state.entry.enabled == enabled) return;
  state.entry.enabled = enabled;
  register_video_sync(state.entry);
}

void set_entry_values(FilterState& state, const FilterSettings& settings) {
  state.entry.video_source = settings.video_source;
  state.entry.delay_ms = video_delay_ms(settings.delay);
}

void update(FilterState& state, obs_data_t* data) {
  const bool enabled = obs_source_enabled(state.source);
  FilterSettings settings = read_filter_settings(data);

  std::lock_guard settings_lock(state.settings_lock);
  if (settings_equal(settings, state.settings)) {
    std::lock_guard entry_lock(state.entry_lock);
    note_enabled(state, enabled);
    return;
  }
  pass_on_settings(state, settings);
  {
    std::lock_guard entry_lock(state.entry_lock);
    note_enabled(state, enabled);
    if (settings.video_source != state.settings.video_source ||
        settings.delay != state.settings.delay) {
      set_entry_values(state, settings);
      register_video_sync(state.entry);
    }
  }
  state.settings = std::move(settings);
}

void load(FilterState& state, obs_data_t* data) {
  migrate_settings(data);
  const bool enabled = obs_source_enabled(state.source);
  FilterSettings settings = read_filter_settings(data);
  {
    std::lock_guard settings_lock(state.settings_lock);
    if (!settings_equal(settings, state.settings)) {
      pass_on_settings(state, settings);
      state.settings = settings;
    }
  }
  // Registered whatever changed: a scene collection being loaded is when the video source the
  // settings name comes to exist.
  std::lock_guard entry_lock(state.entry_lock);
  note_enabled(state, enabled);
  set_entry_values(state, settings);
  register_video_sync(state.entry);
}

void enable_changed(FilterState& state) {
  const bool enabled = obs_source_enabled(state.source);
  {
    std::lock_guard entry_lock(state.entry_lock);
    note_enabled(state, enabled);
  }
  state.session.wake();
  obs_source_update_properties(state.source);
}

}  // namespace

void filter_update(void* data, obs_data_t* settings) noexcept {
  if (data == nullptr || settings == nullptr) return;
  guarded_call([&] { update(*static_cast<FilterState*>(data), settings); });
}

void filter_load(void* data, obs_data_t* settings) noexcept {
  if (data == nullptr || settings == nullptr) return;
  guarded_call([&] { load(*static_cast<FilterState*>(data), settings); });
}

void on_filter_enable(void* data, calldata_t*) noexcept {
  if (data == nullptr) return;
  guarded_call([&] { enable_changed(*static_cast<FilterState*>(data)); });
}

}  // namespace hushmark::obs
