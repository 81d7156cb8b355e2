// A filter leaving its parent, and the end of the instance.

#include <utility>

#include "src/filter/filter_lifecycle.hpp"
#include "src/filter/remove_decision.hpp"
#include "src/filter/video_sync/video_sync.hpp"
#include "src/lib/guard.hpp"

namespace hushmark::obs {
namespace {

ParentOnRemove look_at_parent(obs_source_t* parent) {
  if (parent == nullptr) return {};
  ParentOnRemove seen{.given = true};
  {
    SourceRef strong{obs_source_get_ref(parent)};
    seen.referenced = strong != nullptr;
  }
  seen.removed = obs_source_removed(parent);
  return seen;
}

void remove(FilterState& state, obs_source_t* parent) {
  disconnect_enable(state);
  const bool reapply = reapply_video_sync_on_remove(look_at_parent(parent));
  std::lock_guard entry_lock(state.entry_lock);
  state.entry.video_source.clear();
  state.entry.delay_ms = 0;
  remove_video_sync(state.entry.key(), reapply);
}

void destroy(FilterState* state) {
  disconnect_enable(*state);
  state->parent.reset();
  // Closes the audio channel to the session and the span channel's receiving end.
  state->audio.reset();
  { auto queue = std::move(state->config_tx); }
  // Cancels the session.
  { auto session = std::move(state->session); }
  state->settings = {};
  // The entry goes with the record (its release removes the registration), the shared record
  // after it.
  client::SharedPluginShared shared = std::move(state->shared);
  delete state;
}

}  // namespace

void filter_remove(void* data, obs_source_t* parent) noexcept {
  if (data == nullptr) return;
  guarded_call([&] { remove(*static_cast<FilterState*>(data), parent); });
}

void filter_destroy(void* data) noexcept {
  if (data == nullptr) return;
  guarded_call([&] { destroy(static_cast<FilterState*>(data)); });
}

}  // namespace hushmark::obs
