#include "client/session/live_loop_steps.hpp"

#include "client/core/log.hpp"
#include "client/session/live_end_outcome.hpp"
#include "client/session/live_settings.hpp"
#include "client/session/readiness.hpp"
#include "client/session/session_log.hpp"
#include "client/session/watchdog_tick.hpp"

namespace hushmark::client {

std::optional<SessionOutcome> watchdog_tick(Session& session, AudioStream& stream) {
  const auto now = session.timings.now();
  auto readiness = check_readiness(
      session.account_rx, *session.host, session.settings_rx.snapshot().always_active,
      session.replay.last_arrival(), now, session.timings.no_audio_after);
  auto end = decide_watchdog_tick(std::move(readiness), now, stream.last_message(),
                                  session.timings.silence_limit, session.number);
  if (!end) return std::nullopt;
  if (!end->warning.empty()) log_warn(kSessionLogTarget, "{}", end->warning);
  // The watchdog ends with a status or a back-off, never with a refusal.
  return outcome_of(*end, session.number, session.attempts);
}

std::optional<SessionOutcome> apply_live_settings(Session& session, AudioStream& stream,
                                                  bool sender_alive) {
  if (!sender_alive) return SessionOutcome{SessionOutcome::Stop{}};
  const SessionConfig next = session.settings_rx.snapshot_and_mark_seen();
  auto& hold = *session.channels.hold;
  const auto update = decide_live_settings(next, stream, hold, session.timings.now(),
                                           session.timings.settings_pause);
  session.replay.set_delay(update.replay_delay);
  session.telemetry.set_video(update.video_sync_enabled, update.video_sync_delay_ms);
  apply_to_connection(update, stream, hold);
  return std::nullopt;
}

}  // namespace hushmark::client
