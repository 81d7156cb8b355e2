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

constexpr const char* kEnableSignal = "enable";

// Under the entry lock: stores the enabled state; true when it changed.
bool note_enabled(FilterState& state, bool enabled) {
  if (state.entry.enabled == enabled) return false;
  state.entry.enabled = enabled;
  return true;
}

void update(FilterState& state, obs_data_t* data) {
  const bool enabled = obs_source_enabled(state.source);
  FilterSettings settings = read_filter_settings(data);

  std::lock_guard settings_lock(state.settings_lock);
  if (settings_equal(settings, state.settings)) {
    std::lock_guard entry_lock(state.entry_lock);
    if (note_enabled(state, enabled)) register_video_sync(state.entry);
    return;
  }
  pass_on_settings(state, settings);
  {
    std::lock_guard entry_lock(state.entry_lock);
    bool changed = note_enabled(state, enabled);
    if (settings.video_source != state.settings.video_source ||
        settings.delay != state.settings.delay) {
      set_entry_values(state.entry, settings);
      changed = true;
    }
    // Once for everything that changed.
    if (changed) register_video_sync(state.entry);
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
  set_entry_values(state.entry, settings);
  register_video_sync(state.entry);
}

void enable_changed(FilterState& state) {
  const bool enabled = obs_source_enabled(state.source);
  {
    std::lock_guard entry_lock(state.entry_lock);
    if (note_enabled(state, enabled)) register_video_sync(state.entry);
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

void connect_enable(FilterState& state) {
  if (state.enable_connected.exchange(true)) return;
  if (signal_handler_t* signals = obs_source_get_signal_handler(state.source))
    signal_handler_connect(signals, kEnableSignal, &on_filter_enable, &state);
}

void disconnect_enable(FilterState& state) {
  if (!state.enable_connected.exchange(false)) return;
  if (signal_handler_t* signals = obs_source_get_signal_handler(state.source))
    signal_handler_disconnect(signals, kEnableSignal, &on_filter_enable, &state);
}

}  // namespace hushmark::obs
