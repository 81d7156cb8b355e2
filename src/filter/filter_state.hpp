#pragma once
// One filter instance: the record OBS holds as the filter's data, from create to destroy.
//
// Lock order: settings_lock, then entry_lock, then the video-sync registry's own lock (never
// held across a call into OBS). The audio lock inside `audio` is never held with another lock
// of the filter, and the parent slot's lock is held alone, only to copy or upgrade.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include <obs.h>

#include "client/core/channel.hpp"
#include "client/session/plugin_shared.hpp"
#include "client/session/session_handle.hpp"
#include "src/filter/audio/audio_config.hpp"
#include "src/filter/audio/audio_state.hpp"
#include "src/filter/audio/parent_slot.hpp"
#include "src/filter/filter_settings.hpp"
#include "src/filter/video_sync/video_sync_entry.hpp"

namespace hushmark::obs {

struct FilterState {
  // The filter's own source; OBS keeps it alive while the filter exists, so no reference is held.
  obs_source_t* source = nullptr;
  // Shared with the filter's source host; the same slot as audio->parent.
  SharedParentSlot parent;
  // The audio callback's record (its own lock and state); only filter_audio works on it.
  std::unique_ptr<AudioPath> audio;
  // Settings changes for the audio thread, first in first out.
  client::Sender<AudioConfig> config_tx;
  // Releasing it cancels the session.
  client::SessionHandle session;

  mutable std::mutex settings_lock;
  FilterSettings settings;  // as last applied

  mutable std::mutex entry_lock;
  VideoSyncEntry entry;

  client::SharedPluginShared shared;
  std::atomic<std::uint32_t> tick_ms{0};  // added to by the video thread
  std::uint32_t sample_rate = 0;          // OBS's rate at creation, fixed for the filter's life
  std::atomic<bool> enable_connected{false};
};

// A copy of the stored settings, taken under the settings lock.
FilterSettings settings_snapshot(const FilterState& state);

// Under the entry lock: the video source and delay the settings give the entry.
void set_entry_values(VideoSyncEntry& entry, const FilterSettings& settings);

}  // namespace hushmark::obs
