#include "client/session/wait_between_attempts.hpp"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <vector>

#include <boost/asio/this_coro.hpp>

#include "client/core/periodic_timer.hpp"
#include "client/core/race.hpp"
#include "client/core/sleep.hpp"
#include "client/session/buffer_audio.hpp"
#include "client/session/session_readiness.hpp"
#include "client/session/source_choice.hpp"

namespace hushmark::client {

namespace {

using TimePoint = std::chrono::steady_clock::time_point;
constexpr std::size_t kEvents = static_cast<std::size_t>(WaitEvent::Audio) + 1;

// A wait the service asked for may be of any length: the deadline saturates.
TimePoint saturating_add(TimePoint at, std::chrono::nanoseconds d) {
  const auto room = TimePoint::max() - at;
  if (d >= std::chrono::duration_cast<std::chrono::nanoseconds>(room)) return TimePoint::max();
  return at + std::chrono::duration_cast<TimePoint::duration>(d);
}

// The real-time sleep to the earlier of the deadline (read on the session's clock) and the
// next tick.
asio::awaitable<void> sleep_to_next_timer(TimePoint deadline, TimePoint session_now,
                                          TimePoint next_tick) {
  const auto real_now = std::chrono::steady_clock::now();
  const auto to_deadline = deadline - session_now;
  const auto to_tick = next_tick - real_now;
  co_await sleep_for(std::max(std::min(to_deadline, to_tick), TimePoint::duration::zero()));
}

// The wake-up's wait takes the wake-up: it may finish just after another source has won the
// race, and the race then drops its result. Marking it here, on the session's strand, before
// the race has waited for its losers, keeps that wake-up.
asio::awaitable<void> take_wake(WakeSignal wake, bool* woken) {
  co_await wake.wait();
  *woken = true;
}

}  // namespace

asio::awaitable<WaitEnd> wait_between_attempts(Session& session, std::chrono::nanoseconds duration,
                                               WaitKind kind) {
  const TimePoint deadline = saturating_add(session.timings.now(), duration);
  const auto tick_period = session.timings.readiness_tick;
  PeriodicTimer tick(co_await asio::this_coro::executor, tick_period, tick_period);
  PassStart start;
  bool woken = false;  // a wake-up taken and not yet served
  for (;;) {
    std::bitset<kEvents> ready;
    auto mark = [&ready](WaitEvent event, bool is_ready) {
      ready.set(static_cast<std::size_t>(event), is_ready);
    };
    woken = woken || session.wake.take_pending();
    mark(WaitEvent::Cancelled, session.cancel.is_cancelled());
    mark(WaitEvent::Deadline, session.timings.now() >= deadline);
    mark(WaitEvent::Wake, woken);
    mark(WaitEvent::Tick, tick.next_due() <= std::chrono::steady_clock::now());
    mark(WaitEvent::AccountChanged,
         session.account_rx.has_changed() || session.account_rx.is_closed());
    mark(WaitEvent::SettingsChanged,
         session.settings_rx.has_changed() || session.settings_rx.is_closed());
    mark(WaitEvent::Audio, audio_ready(session));

    if (const auto chosen = first_ready_from(ready, start.next(kEvents))) {
      const auto event = static_cast<WaitEvent>(*chosen);
      bool closed = false;
      if (event == WaitEvent::AccountChanged) closed = session.account_rx.is_closed();
      if (event == WaitEvent::SettingsChanged) closed = session.settings_rx.is_closed();
      if (event == WaitEvent::Audio) closed = session.channels.audio.finished();
      const WaitDecision d = decide_wait_event(kind, event, closed, session.halt.has_value());

      if (event == WaitEvent::Wake) woken = false;
      if (event == WaitEvent::Tick) co_await tick.tick();  // due: takes the tick at once
      if (d.take_recheck_flag && session.quota_recheck->exchange(false))
        session.last_quota_check.reset();
      if (d.refresh_properties) {
        session.account_rx.mark_seen();
        session.host->refresh_properties();
      }
      if (d.apply_settings) {
        const SessionConfig config = session.settings_rx.snapshot_and_mark_seen();
        session.replay.set_delay(config.delay);
        if (d.apply_hold_rule) apply_hold_rule(*session.channels.hold, config.mute_unchecked);
      }
      if (d.push_audio && !buffer_one_chunk(session)) co_return WaitEnd::Stop;

      switch (d.then) {
        case WaitDecision::Then::Stop:
          co_return WaitEnd::Stop;
        case WaitDecision::Then::NextAttempt:
          co_return WaitEnd::NextAttempt;
        case WaitDecision::Then::NextAttemptUnlessReady:
          if (check_readiness(session)) co_return WaitEnd::NextAttempt;
          continue;
        case WaitDecision::Then::WaitAgain:
          continue;
      }
    }

    // Nothing is ready: park on waits that take nothing but the wake-up (then kept in `woken`)
    // and a doorbell ring (the channel is polled again).
    std::vector<asio::awaitable<void>> waits;
    waits.push_back(session.cancel.wait());
    waits.push_back(sleep_to_next_timer(deadline, session.timings.now(), tick.next_due()));
    waits.push_back(take_wake(session.wake, &woken));
    waits.push_back(session.account_rx.wait_for_change());
    waits.push_back(session.settings_rx.wait_for_change());
    if (session.channels.audio_bell) waits.push_back(session.channels.audio_bell->wait());
    (void)co_await race(std::move(waits));
  }
}

}  // namespace hushmark::client
