#include "client/session/run_live_connection.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/deferred.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include "client/auth/service_client.hpp"
#include "client/core/doorbell.hpp"
#include "client/core/log.hpp"
#include "client/core/periodic_timer.hpp"
#include "client/core/standing_waits.hpp"
#include "client/core/started_operation.hpp"
#include "client/core/timeout.hpp"
#include "client/core/wait_any.hpp"
#include "client/session/live_account_step.hpp"
#include "client/session/live_audio_step.hpp"
#include "client/session/live_end_outcome.hpp"
#include "client/session/live_finish.hpp"
#include "client/session/live_loop_steps.hpp"
#include "client/session/live_receive.hpp"
#include "client/session/live_settings.hpp"
#include "client/session/live_start.hpp"
#include "client/session/on_auth_expired.hpp"
#include "client/session/send_telemetry.hpp"
#include "client/session/session_log.hpp"
#include "client/session/set_status.hpp"
#include "client/session/source_choice.hpp"
#include "client/session/span_offer.hpp"
#include "client/session/unsent_audio.hpp"
#include "client/session/watchdog_tick.hpp"

namespace hushmark::client {

namespace {

using SteadyClock = std::chrono::steady_clock;
using MaybeEnd = std::optional<LiveEnd>;

asio::awaitable<std::expected<void, LiveConnectError>> send_audio_message(
    LiveConnection& connection, std::span<const std::byte> bytes) {
  co_return co_await send_with_timeout(
      connection, OutgoingMessage::binary(
                      std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// The stream's way out: one binary message on the connection.
struct WireSender {
  LiveConnection* connection;
  asio::awaitable<std::expected<void, LiveConnectError>> operator()(
      std::span<const std::byte> bytes) const {
    return send_audio_message(*connection, bytes);
  }
};

// The strand the session runs on, for operations started beside it.
asio::strand<asio::any_io_executor> session_strand(const asio::any_io_executor& executor) {
  if (const auto* strand = executor.target<asio::strand<asio::any_io_executor>>()) return *strand;
  return asio::make_strand(executor);
}

// Outside the streaming loop every chunk rings again, however the loop ends.
struct RingAlwaysAfter {
  BellThreshold& threshold;
  ~RingAlwaysAfter() { threshold.ring_always(); }
};

enum class ReplaySource : std::size_t { Cancellation, Audio, Sent };
constexpr std::size_t kReplaySources = 3;

// One connection's run: the session's records, the connection and its stream.
class LiveRun {
 public:
  LiveRun(Session& session, LiveConnection& connection, AudioStream& stream)
      : session_(session), connection_(connection), stream_(stream) {}

  // Sends the snapshot of the replay queue, keeping (not sending) the audio that arrives
  // meanwhile. None when every chunk went out.
  asio::awaitable<MaybeEnd> replay() {
    const auto strand = session_strand(co_await asio::this_coro::executor);
    const std::vector<AudioChunk> snapshot = session_.replay.snapshot();
    for (const AudioChunk& chunk : snapshot) {
      auto sending = StartedOperation<ChunkSendResult>::start(
          strand, stream_.send_chunk(chunk, WireSender{&connection_}));
      for (;;) {
        std::bitset<kReplaySources> ready;
        ready.set(static_cast<std::size_t>(ReplaySource::Cancellation),
                  session_.cancel.is_cancelled());
        ready.set(static_cast<std::size_t>(ReplaySource::Audio), session_.channels.audio.ready());
        ready.set(static_cast<std::size_t>(ReplaySource::Sent), sending.ready());
        const auto chosen = first_ready_from(ready, pass_.next(kReplaySources));
        if (!chosen) {
          // Named first: g++ 12 can free a temporary handed to a coroutine inside co_await.
          auto waiting = wait_for_bell_or(SteadyClock::time_point::max(),
                                          session_.cancel.cancelled_event(), sending.ready_event());
          co_await std::move(waiting);
          continue;
        }
        switch (static_cast<ReplaySource>(*chosen)) {
          case ReplaySource::Cancellation:
            co_await abandon(sending);
            co_return LiveEnd::stop();
          case ReplaySource::Audio:
            if (!keep_arrived_audio()) {
              co_await abandon(sending);
              co_return LiveEnd::stop();
            }
            continue;
          case ReplaySource::Sent:
            break;
        }
        auto result = sending.try_take();
        // An operation that ended without a result went down with its connection.
        if (!result) co_return LiveEnd::back_off_offline();
        if (auto end = after_replay_chunk(*result)) co_return end;
        break;
      }
    }
    co_return std::nullopt;
  }

  // The chunks queued beyond the stream's end (those that arrived during the replay, for one)
  // go out until the stream has caught up; their results count as live audio's.
  asio::awaitable<MaybeEnd> catch_up() {
    for (;;) {
      const auto& queued = session_.replay.chunks();
      const UnsentAudio unsent = unsent_audio(queued, stream_);
      if (unsent.caught_up(queued.size())) co_return std::nullopt;
      // Taken into the stream at the call, before the queue can move.
      auto result = co_await stream_.send_chunk(queued[unsent.first], WireSender{&connection_});
      if (auto end = after_audio(result)) co_return end;
    }
  }

  // The nine sources, one served per pass, until one ends the connection.
  asio::awaitable<LiveEnd> loop() {
    const auto executor = co_await asio::this_coro::executor;
    const auto& timings = session_.timings;
    PeriodicTimer watchdog(executor, timings.watchdog_period);
    PeriodicTimer ping(executor, timings.ping_period);
    PeriodicTimer telemetry(executor, timings.telemetry_period, timings.telemetry_period);
    // Parked once and kept parked between passes: most passes are woken by the doorbell alone.
    StandingWaits waits(executor);
    waits.add([this](StandingWaits::Done done) {
      async_wait(session_.cancel.cancelled_event(), std::move(done));
    });
    waits.add([this](StandingWaits::Done done) {
      async_wait(connection_.frame_event(), std::move(done));
    });
    waits.add([this](StandingWaits::Done done) {
      async_wait(session_.account_rx.change_event(), std::move(done));
    });
    waits.add([this](StandingWaits::Done done) {
      async_wait(session_.settings_rx.change_event(), std::move(done));
    });
    const bool bell_watched = watch_bell(executor);
    if (bell_watched) waits.add_bell(std::move(*bell_));
    bell_.reset();
    BellThreshold& threshold = *session_.channels.bell_threshold;
    const RingAlwaysAfter ring_always_after{threshold};
    for (;;) {
      const auto now = timings.now();
      const auto steady = SteadyClock::now();
      ReadySources ready;
      const auto mark = [&ready](LoopSource source, bool is_ready) {
        if (is_ready) mark_ready(ready, source);
      };
      mark(LoopSource::Cancellation, session_.cancel.is_cancelled());
      mark(LoopSource::Message, connection_.frame_ready());
      mark(LoopSource::Audio, session_.channels.audio.ready());
      mark(LoopSource::Watchdog, watchdog.next_due() <= steady);
      mark(LoopSource::Ping, ping.next_due() <= steady);
      mark(LoopSource::Telemetry, telemetry.next_due() <= steady);
      mark(LoopSource::ReconnectDeadline, reconnect_due(stream_, now));
      mark(LoopSource::Account,
           session_.account_rx.has_changed() || session_.account_rx.is_closed());
      mark(LoopSource::Settings,
           session_.settings_rx.has_changed() || session_.settings_rx.is_closed());
      const auto chosen = choose_source(ready, pass_.next(kLoopSources));
      if (!chosen) {
        auto wake_at = std::min({watchdog.next_due(), ping.next_due(), telemetry.next_due()});
        if (const auto deadline = stream_.reconnect_at()) {
          // The deadline is on the session's clock; the sleep on the steady one.
          wake_at = std::min(wake_at, steady + std::max(*deadline - now, SteadyClock::duration{}));
        }
        if (!bell_watched) wake_at = std::min(wake_at, steady + kAudioPollPeriod);
        // Nothing to do before the chunk that completes the next message: the audio thread
        // need not wake us for the ones before it. No ring is lost to a chunk that came after
        // this pass looked at the channel: within a connection the threshold only ever rises
        // (taking a chunk moves the stream's end and its pending samples alike; a sent message
        // moves it past the old one), so an audio thread that read an older value rang too.
        if (const auto end = stream_.next_message_end())
          threshold.ring_from(*end);
        else
          threshold.ring_always();
        waits.set_deadline(wake_at);
        co_await waits.wait();
        continue;
      }
      MaybeEnd end;
      switch (*chosen) {
        case LoopSource::Cancellation:
          end = LiveEnd::stop();
          break;
        case LoopSource::Message:
          end = receive();
          break;
        case LoopSource::Audio:
          end = co_await live_audio();
          break;
        case LoopSource::Watchdog:
          co_await watchdog.tick();
          if (auto outcome = watchdog_tick(session_, stream_)) end = LiveEnd::outcome(*outcome);
          break;
        case LoopSource::Ping: {
          co_await ping.tick();
          // Named first: g++ 12 can free a temporary handed to a coroutine inside co_await.
          auto message = OutgoingMessage::ping();
          if (!co_await send_with_timeout(connection_, std::move(message)))
            end = LiveEnd::back_off_offline();
          break;
        }
        case LoopSource::Telemetry: {
          co_await telemetry.tick();
          auto sending = send_telemetry(session_.telemetry, session_.channels.faded_frames,
                                        session_.channels.gaps, session_.number, connection_);
          co_await std::move(sending);
          break;
        }
        case LoopSource::ReconnectDeadline:
          end = LiveEnd::reconnect_now();
          break;
        case LoopSource::Account:
          end = account_changed();
          break;
        case LoopSource::Settings:
          if (auto outcome =
                  apply_live_settings(session_, stream_, !session_.settings_rx.is_closed()))
            end = LiveEnd::outcome(*outcome);
          break;
      }
      if (end) co_return std::move(*end);
    }
  }

  // The outcome an end gives: its warning logged, the policy asked where it backs off or was
  // refused, an expired token forgotten first.
  asio::awaitable<SessionOutcome> outcome(LiveEnd end) {
    if (!end.warning.empty()) log_warn(kSessionLogTarget, "{}", end.warning);
    if (auto decided = outcome_of(end, session_.number, session_.attempts)) co_return *decided;
    std::string token = session_.access_token;
    auto deciding =
        on_auth_expired(*session_.shared->service_client, std::move(token),
                        session_.last_auth_expired, session_.attempts, session_.timings);
    co_return co_await std::move(deciding);
  }

 private:
  // Until the audio bell rings, `wake_at` passes or one of `events` may hold; the caller
  // looks at every source again afterwards. The loop comes here after nearly every chunk, so
  // the bell stays registered with the reactor and the timer is kept between waits. Runs on
  // the session's strand, where the combined wait's handlers then run too.
  template <class... Events>
  asio::awaitable<void> wait_for_bell_or(SteadyClock::time_point wake_at, Events... events) {
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    if (!wake_timer_) wake_timer_.emplace(executor);
    if (!watch_bell(executor)) wake_at = std::min(wake_at, SteadyClock::now() + kAudioPollPeriod);
    wake_timer_->expires_at(wake_at);
    if (bell_) {
      auto waiting =
          wait_any(bell_->async_wait(asio::deferred), wake_timer_->async_wait(asio::deferred),
                   async_wait(std::move(events), asio::deferred)...);
      co_await std::move(waiting);
    } else {
      auto waiting = wait_any(wake_timer_->async_wait(asio::deferred),
                              async_wait(std::move(events), asio::deferred)...);
      co_await std::move(waiting);
    }
  }

  // Makes the doorbell's watch unless there is one; false when it cannot be watched (it is
  // then polled), which is logged once.
  bool watch_bell(const asio::any_io_executor& executor) {
    if (bell_) return true;
    if (bell_failed_) return false;
    auto watched = session_.channels.audio_bell ? session_.channels.audio_bell->watch(executor)
                                                : std::expected<Doorbell::Watch, std::string>(
                                                      std::unexpected(std::string("no doorbell")));
    if (watched) {
      bell_.emplace(std::move(*watched));
      return true;
    }
    bell_failed_ = true;
    log_warn(kSessionLogTarget, "the audio doorbell cannot be watched ({}); audio is polled",
             watched.error());
    return false;
  }

  // How often audio is looked for when the doorbell cannot be watched.
  static constexpr std::chrono::milliseconds kAudioPollPeriod{5};

  // Takes every chunk that has arrived into the replay queue; false once the filter is gone.
  bool keep_arrived_audio() {
    while (auto chunk = session_.channels.audio.try_receive()) {
      session_.replay.push(std::move(*chunk), session_.timings.now());
    }
    return !session_.channels.audio.finished();
  }

  static asio::awaitable<void> abandon(StartedOperation<ChunkSendResult>& sending) {
    sending.abandon();
    // The send lets go of the stream and the connection before they go.
    co_await sending.wait_ready();
  }

  MaybeEnd after_audio(const ChunkSendResult& result) {
    AudioStep step = after_live_chunk(result, session_.number);
    if (step.count_gap) session_.telemetry.add(0, 1);
    return step.end;
  }

  asio::awaitable<MaybeEnd> live_audio() {
    auto chunk = session_.channels.audio.try_receive();
    if (!chunk) {
      if (session_.channels.audio.finished()) co_return LiveEnd::stop();
      co_return std::nullopt;
    }
    if (auto end = co_await catch_up()) {
      session_.replay.push(std::move(*chunk), session_.timings.now());
      co_return end;
    }
    auto result = co_await stream_.send_chunk(*chunk, WireSender{&connection_});
    session_.replay.push(std::move(*chunk), session_.timings.now());
    co_return after_audio(result);
  }

  // Reads past the frames that mean nothing; the first one that does is served.
  MaybeEnd receive() {
    while (connection_.frame_ready()) {
      auto frame = connection_.try_receive();
      ReceiveStep step = receive_step(
          frame, stream_, *session_.channels.hold, [this] { return session_.status->snapshot(); },
          session_.number, session_.timings.now());
      if (std::holds_alternative<ReceiveStep::ReadOn>(step.value)) continue;
      if (auto* offer = std::get_if<ReceiveStep::OfferSpans>(&step.value)) {
        offer_spans(session_.channels.spans, offer->spans, session_.number);
      } else if (auto* publish = std::get_if<ReceiveStep::PublishPlan>(&step.value)) {
        session_.shared->service_client->set_plan(publish->plan);
        set_status(session_, SessionStatus{SessionStatus::Active{publish->plan}});
      } else if (auto* end = std::get_if<LiveEnd>(&step.value)) {
        return std::move(*end);
      }
      return std::nullopt;
    }
    return std::nullopt;
  }

  MaybeEnd account_changed() {
    const AccountStep step = decide_account_change(!session_.account_rx.is_closed(),
                                                   session_.account_rx.snapshot_and_mark_seen());
    if (step.refresh_properties) session_.host->refresh_properties();
    return step.end;
  }

  Session& session_;
  LiveConnection& connection_;
  AudioStream& stream_;
  PassStart pass_;
  std::optional<Doorbell::Watch> bell_;
  bool bell_failed_ = false;
  std::optional<asio::steady_timer> wake_timer_;
};

}  // namespace

asio::awaitable<SessionOutcome> run_live_connection(Session& session, LiveConnection connection,
                                                    Plan plan, bool progress,
                                                    SessionConfig config) {
  const LiveStart start = decide_live_start(session.number, plan, config, progress);
  if (start.quota_exhausted) {
    co_await close_gracefully(std::move(connection));
    co_return SessionOutcome{SessionOutcome::Halt{HaltReason::QuotaExhausted}};
  }
  // Telemetry carries the video values again only once they change.
  session.telemetry.set_video(config.has_video_source, config.video_delay_ms);
  session.telemetry.sent_video_sync = std::pair{config.has_video_source, config.video_delay_ms};
  session.halt.reset();
  if (start.lift_hold) {
    log_warn(kSessionLogTarget, "{}", start.warning);
    session.channels.hold->set_frame(std::nullopt);
  }
  log_info(kSessionLogTarget, "{}", start.live_line);
  session.shared->service_client->set_plan(plan);
  set_status(session, SessionStatus{SessionStatus::Active{plan}});
  const auto live_since = session.timings.now();

  SessionOutcome outcome;
  {
    AudioStream stream(session.channels.latency, session.channels.rate, config, progress,
                       session.timings.now());
    LiveRun run(session, connection, stream);
    MaybeEnd end = co_await run.replay();
    if (!end) end = co_await run.catch_up();
    if (!end) {
      // No message is read during the replay: the silence rule counts from its end.
      start_silence_clock(stream, session.timings.now());
      end = co_await run.loop();
    }
    outcome = co_await run.outcome(std::move(*end));

    const Finishing finishing = finishing_for(outcome);
    auto& channels = session.channels;
    switch (finishing.telemetry) {
      case FinalTelemetry::None:
        break;
      case FinalTelemetry::Awaited: {
        auto flushing = flush_telemetry(session.telemetry, channels.faded_frames, channels.gaps,
                                        session.number, connection);
        co_await std::move(flushing);
        break;
      }
      case FinalTelemetry::Limited: {
        // Abandoned in time, the send marks the connection broken: it is then only released.
        // The work is named first: g++ 12 can free a temporary handed to a coroutine inside
        // co_await.
        auto flushing = flush_telemetry(session.telemetry, channels.faded_frames, channels.gaps,
                                        session.number, connection);
        co_await with_timeout(std::move(flushing), session.timings.final_telemetry_limit);
        break;
      }
    }
    if (finishing.connection == ConnectionEnd::Close) {
      co_await close_gracefully(std::move(connection));
    } else {
      LiveConnection released = std::move(connection);
    }
    if (finishing.quota_check) session.shared->service_client->check_quota();
    if (resets_attempts(live_since, session.timings.now(), session.timings.attempts_reset_after))
      session.attempts = 0;
  }
  co_return outcome;
}

}  // namespace hushmark::client
