#include "client/session/live_settings.hpp"

namespace hushmark::client {

void HoldUpdate::apply(HoldPosition& hold) const noexcept {
  switch (kind) {
    case Kind::Keep:
      return;
    case Kind::Lift:
      hold.set_frame(std::nullopt);
      return;
    case Kind::Set:
      hold.set_frame(frame);
      return;
  }
}

bool recognition_settings_differ(const SessionConfig& next, const SessionConfig& connection) {
  return next.language != connection.language || next.preset != connection.preset ||
         next.custom_words != connection.custom_words ||
         next.allowed_words != connection.allowed_words;
}

LiveSettingsUpdate decide_live_settings(const SessionConfig& next, const SessionConfig& connection,
                                        bool progress, std::optional<std::uint64_t> hold,
                                        std::optional<std::uint64_t> last_progress,
                                        std::chrono::steady_clock::time_point now,
                                        std::chrono::nanoseconds pause) {
  LiveSettingsUpdate update;
  update.replay_delay = next.delay;
  update.video_sync_enabled = next.has_video_source;
  update.video_sync_delay_ms = next.video_delay_ms;
  if (!next.mute_unchecked || !progress) {
    update.hold = HoldUpdate{HoldUpdate::Kind::Lift};
  } else if (!hold) {
    update.hold = HoldUpdate{HoldUpdate::Kind::Set, last_progress.value_or(0)};
  }
  if (recognition_settings_differ(next, connection)) update.reconnect_at = now + pause;
  return update;
}

}  // namespace hushmark::client
