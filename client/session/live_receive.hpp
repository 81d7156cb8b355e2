#pragma once
// What the live loop makes of the frames the service sends: which ones it reads past, which
// count as a sign of life, and what each event does to the connection's stream, the hold, the
// published plan and the connection itself.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "client/auth/account_state.hpp"
#include "client/connection/live_connection.hpp"
#include "client/connection/live_event.hpp"
#include "client/session/audio_types.hpp"
#include "client/session/live_end.hpp"
#include "client/session/session_status.hpp"
#include "client/session/stream/audio_stream.hpp"

namespace hushmark::client {

// A received frame as the loop sees it.
struct FrameMeaning {
  // Nothing the loop acts on (binary data, an answer to the authentication, an unknown type,
  // an unreadable text): read on, and it is no sign of life.
  struct Ignored {
    friend bool operator==(const Ignored&, const Ignored&) = default;
  };
  struct Pong {
    friend bool operator==(const Pong&, const Pong&) = default;
  };
  struct Event {
    LiveEvent event;
    friend bool operator==(const Event&, const Event&) = default;
  };
  // A Close, the end of the stream or a read failure.
  struct Lost {
    friend bool operator==(const Lost&, const Lost&) = default;
  };

  std::variant<Ignored, Pong, Event, Lost> value;

  // Whether the frame resets the silence rule's clock: everything but an ignored frame.
  bool sign_of_life() const noexcept { return !std::holds_alternative<Ignored>(value); }
  friend bool operator==(const FrameMeaning&, const FrameMeaning&) = default;
};

// `frame` is what the connection's receive gave: none once the end has been taken.
FrameMeaning frame_meaning(const std::optional<IncomingFrame>& frame);

// Seconds of audio taken into the stream: (expected - origin) / 16000, 0 without an origin.
double stream_seconds(const AudioStream& stream) noexcept;

// Whether a word list lies so far behind the stream that the service has lost its timeline:
// some word, flagged or not, ends more than 30 s before `seconds`.
bool timeline_lost(const std::vector<Word>& words, double seconds) noexcept;

// What one frame's work leaves for the loop to do.
struct ReceiveStep {
  // The frame meant nothing: read the next one.
  struct ReadOn {
    friend bool operator==(const ReadOn&, const ReadOn&) = default;
  };
  // Done; the loop goes on.
  struct GoOn {
    friend bool operator==(const GoOn&, const GoOn&) = default;
  };
  // Offer each span, in order, to the filter without waiting; the loop goes on.
  struct OfferSpans {
    std::vector<CensorSpan> spans;
    friend bool operator==(const OfferSpans&, const OfferSpans&) = default;
  };
  // Publish the plan (the service client's plan, then the status Active with it); the loop
  // goes on.
  struct PublishPlan {
    Plan plan;
    friend bool operator==(const PublishPlan&, const PublishPlan&) = default;
  };

  std::variant<ReadOn, GoOn, OfferSpans, PublishPlan, LiveEnd> value;
  friend bool operator==(const ReceiveStep&, const ReceiveStep&) = default;
};

// A word list: the timeline check, else the spans of the words not yet placed (recorded in the
// stream as placed).
ReceiveStep words_step(const std::vector<Word>& words, AudioStream& stream, std::uint64_t session);

// Progress: once the stream has its origin, the heard time less the 0.15 s margin becomes the
// stream's last progress position and the hold is raised to it. Gives that position, or none
// when the stream has no origin yet (then nothing changes).
std::optional<std::uint64_t> progress_step(double heard_sec, AudioStream& stream,
                                           HoldPosition& hold);

// A quota warning while Active: the plan to publish anew with the time left it gives, so that
// the count-down starts again from there; none in any other status.
std::optional<Plan> plan_after_quota_warning(const SessionStatus& status,
                                             std::chrono::nanoseconds remaining);

// A refusal while live ends the connection by the policy: the expired-token handling for
// AuthExpired, the decision after a refusal for every other reason.
LiveEnd end_after_refusal(const RefusalReason& reason);

// The whole work of one frame. A sign of life first sets the stream's last message time to
// `now`; an ignored frame changes nothing. `status_snapshot` is called, for the current status,
// only for a quota warning.
template <class StatusSnapshot>
requires std::is_invocable_r_v<SessionStatus, StatusSnapshot&> ReceiveStep
receive_step(const std::optional<IncomingFrame>& frame, AudioStream& stream, HoldPosition& hold,
             StatusSnapshot&& status_snapshot, std::uint64_t session,
             std::chrono::steady_clock::time_point now) {
  FrameMeaning meaning = frame_meaning(frame);
  if (!meaning.sign_of_life()) return ReceiveStep{ReceiveStep::ReadOn{}};
  stream.note_message(now);
  if (std::holds_alternative<FrameMeaning::Lost>(meaning.value)) {
    return ReceiveStep{LiveEnd::back_off_offline()};
  }
  auto* event = std::get_if<FrameMeaning::Event>(&meaning.value);
  if (event == nullptr) return ReceiveStep{ReceiveStep::GoOn{}};  // a Pong
  auto& what = event->event.event;
  if (auto* words = std::get_if<LiveEvent::Words>(&what)) {
    return words_step(words->words, stream, session);
  }
  if (auto* progress = std::get_if<LiveEvent::Progress>(&what)) {
    progress_step(progress->heard_sec, stream, hold);
    return ReceiveStep{ReceiveStep::GoOn{}};
  }
  if (auto* warning = std::get_if<LiveEvent::QuotaWarning>(&what)) {
    const SessionStatus status = status_snapshot();
    if (auto plan = plan_after_quota_warning(status, warning->remaining)) {
      return ReceiveStep{ReceiveStep::PublishPlan{std::move(*plan)}};
    }
    return ReceiveStep{ReceiveStep::GoOn{}};
  }
  return ReceiveStep{end_after_refusal(std::get<LiveEvent::Refused>(what).reason)};
}

}  // namespace hushmark::client
