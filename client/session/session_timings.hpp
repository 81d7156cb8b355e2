#pragma once
// Every wait and limit of a session, with the values the product runs with; tests shorten them.

#include <chrono>
#include <functional>

#include "client/connection/live_connection.hpp"

namespace hushmark::client {

struct SessionTimings {
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Duration = std::chrono::nanoseconds;

  // The monotonic clock of every decision; steady_clock when empty.
  Clock clock;

  // Supervisor.
  Duration status_wait = std::chrono::milliseconds(500);  // after a status, before the next try
  Duration readiness_tick = std::chrono::milliseconds(500);
  Duration halt_wait = std::chrono::seconds(30);
  Duration halt_quota_debounce = std::chrono::seconds(5);  // between quota requests while halted

  // Readiness.
  Duration no_audio_after = std::chrono::seconds(3);

  // Live loop.
  Duration watchdog_period = std::chrono::milliseconds(500);
  Duration ping_period = std::chrono::seconds(1);
  Duration telemetry_period = std::chrono::seconds(30);
  Duration silence_limit = std::chrono::seconds(4);
  Duration settings_pause = std::chrono::milliseconds(500);  // language etc. change to reconnect
  Duration final_telemetry_limit = std::chrono::milliseconds(300);
  Duration attempts_reset_after =
      std::chrono::seconds(60);  // a connection this long resets back-off

  // Policy.
  Duration auth_expired_window = std::chrono::seconds(60);

  // The connection's own limits (connect, send, answer, close).
  LiveConnectionLimits connection;

  std::chrono::steady_clock::time_point now() const {
    return clock ? clock() : std::chrono::steady_clock::now();
  }
};

}  // namespace hushmark::client
