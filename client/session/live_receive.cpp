#include "client/session/live_receive.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace hushmark::client {

namespace {

// A word list whose words end this long before the stream's time is from a lost timeline.
constexpr double kTimelineSlackSec = 30.0;

}  // namespace

FrameMeaning frame_meaning(const std::optional<IncomingFrame>& frame) {
  if (!frame) return FrameMeaning{FrameMeaning::Lost{}};
  switch (frame->kind) {
    case IncomingFrame::Kind::Text:
      if (auto event = map_server_message(frame->payload)) {
        return FrameMeaning{FrameMeaning::Event{std::move(*event)}};
      }
      return FrameMeaning{FrameMeaning::Ignored{}};
    case IncomingFrame::Kind::Binary:
      return FrameMeaning{FrameMeaning::Ignored{}};
    case IncomingFrame::Kind::Pong:
      return FrameMeaning{FrameMeaning::Pong{}};
    case IncomingFrame::Kind::Ended:
      return FrameMeaning{FrameMeaning::Lost{}};
  }
  return FrameMeaning{FrameMeaning::Ignored{}};
}

double stream_seconds(const AudioStream& stream) noexcept {
  if (!stream.has_origin()) return 0.0;
  return static_cast<double>(stream.expected() - stream.origin()) / 16000.0;
}

bool timeline_lost(const std::vector<Word>& words, double seconds) noexcept {
  return std::ranges::any_of(
      words, [seconds](const Word& word) { return word.end_sec + kTimelineSlackSec < seconds; });
}

ReceiveStep words_step(const std::vector<Word>& words, AudioStream& stream, std::uint64_t session) {
  if (timeline_lost(words, stream_seconds(stream))) {
    return ReceiveStep{LiveEnd::reconnect_now(
        fmt::format("session {}: recognizer timeline lost, reconnecting", session))};
  }
  return ReceiveStep{ReceiveStep::OfferSpans{stream.spans_for_words(words)}};
}

std::optional<std::uint64_t> progress_step(double heard_sec, AudioStream& stream,
                                           HoldPosition& hold) {
  const std::optional<std::uint64_t> position = stream.confirm_progress(heard_sec);
  if (position) hold.raise_to(*position);
  return position;
}

std::optional<Plan> plan_after_quota_warning(const SessionStatus& status,
                                             std::chrono::nanoseconds remaining) {
  const auto* active = std::get_if<SessionStatus::Active>(&status.value);
  if (active == nullptr) return std::nullopt;
  return Plan{active->plan.tier, remaining};
}

LiveEnd end_after_refusal(const RefusalReason& reason) {
  if (std::holds_alternative<RefusalReason::AuthExpired>(reason.reason)) {
    return LiveEnd{LiveEnd::AuthExpired{}};
  }
  return LiveEnd{LiveEnd::Refused{reason}};
}

}  // namespace hushmark::client
