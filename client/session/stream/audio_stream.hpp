#pragma once
// The per-connection state of a live recognition connection: one gapless 16 kHz stream that
// starts at the connection's first sample and goes out in binary messages, and the placing of
// recognised words and recognition progress on the filter's frames. Owned by the one session
// task that owns the connection; nothing here is shared with another thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "client/session/audio_types.hpp"
#include "client/session/session_config.hpp"
#include "client/session/stream/audio_gap.hpp"
#include "client/session/stream/censor_spans.hpp"
#include "client/session/stream/send_chunk_error.hpp"
#include "client/session/stream/span_mapping.hpp"
#include "client/session/stream/stream_word.hpp"

namespace hushmark::client {

namespace detail {
template <class T>
struct SendFailure;
template <class E>
struct SendFailure<boost::asio::awaitable<std::expected<void, E>>> {
  using type = E;
};
}  // namespace detail

// A sender takes one binary message's payload and reports the send's failure as a value.
template <class Send>
concept MessageSender = std::invocable<Send&, std::span<const std::byte>> && requires {
  typename detail::SendFailure<std::invoke_result_t<Send&, std::span<const std::byte>>>::type;
};

template <MessageSender Send>
using SendFailureOf =
    typename detail::SendFailure<std::invoke_result_t<Send&, std::span<const std::byte>>>::type;

class AudioStream {
 public:
  // A message goes out as soon as this many samples (80 ms) are pending.
  static constexpr std::size_t kMessageSamples = 1280;
  // Room for two messages' minimum, so that steady streaming never grows the buffer.
  static constexpr std::size_t kPendingCapacity = 2 * kMessageSamples;
  // The longest hole (one second) that is filled with silence rather than renewing the
  // connection.
  static constexpr std::uint64_t kLongestFilledGap = 16000;
  // Progress is confirmed with the same margin as the padding before a word.
  static constexpr double kProgressMarginSec = SpanMapping::kPadBeforeSec;

  AudioStream(std::uint64_t latency, std::uint32_t rate, SessionConfig settings, bool progress,
              std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now());

  // What take_chunk did with a chunk that is no gap.
  enum class Taken { Ignored, Appended };

  // Takes one chunk into the stream: the connection's first chunk fixes the stream's origin; a
  // chunk wholly before the stream's end is ignored, one overlapping it adds its new part; a
  // hole up to one second is filled with zeros, a longer one is an AudioGap and adds nothing.
  std::expected<Taken, AudioGap> take_chunk(const AudioChunk& chunk);
  // Whether enough samples are pending for a message.
  bool message_due() const noexcept { return pending_samples() >= kMessageSamples; }
  // The payload of the next message: every pending sample, signed 16-bit little-endian.
  std::span<const std::byte> message() const noexcept { return pending_; }
  // The message was sent: nothing is pending any more.
  void message_sent() noexcept { pending_.clear(); }
  // The stream position whose sample completes the next message; none before the stream has
  // its origin and while a message is due.
  std::optional<std::uint64_t> next_message_end() const noexcept {
    if (!has_origin() || message_due()) return std::nullopt;
    return expected_ + (kMessageSamples - pending_samples());
  }

  // take_chunk, then the message if one is due through `send`, which gets a view of the
  // pending samples that stays valid until its send completes. The chunk is taken at the call,
  // before anything is awaited, so it need not outlive the call. On a failed send the samples
  // stay pending; an ignored chunk sends nothing, whatever is pending.
  template <MessageSender Send>
  boost::asio::awaitable<std::expected<void, SendChunkError<SendFailureOf<Send>>>> send_chunk(
      const AudioChunk& chunk, Send send) {
    auto taken = take_chunk(chunk);
    return send_due(std::move(send), taken);
  }

  // The spans of one word list in word order; none before the stream has its origin.
  template <std::ranges::input_range Words>
  requires SpanWord<std::ranges::range_value_t<Words>> std::vector<CensorSpan> spans_for_words(
      const Words& words) {
    std::vector<CensorSpan> spans;
    if (!mapping_) return spans;
    for (const CensorSpan& span : censor_spans(*mapping_, words)) spans.push_back(span);
    mapping_->prune();
    return spans;
  }

  // The filter frame up to which the service has recognised the stream, from its progress in
  // seconds; also kept as `confirmed`. Nothing before the stream has its origin.
  std::optional<std::uint64_t> confirm_progress(double heard_sec);

  std::optional<std::uint64_t> confirmed() const noexcept { return confirmed_; }
  const SessionConfig& settings() const noexcept { return settings_; }
  std::size_t pending_samples() const noexcept { return pending_.size() / 2; }
  std::chrono::steady_clock::time_point last_message() const noexcept { return last_message_; }
  void note_message(std::chrono::steady_clock::time_point at) noexcept { last_message_ = at; }
  std::optional<std::chrono::steady_clock::time_point> reconnect_at() const noexcept {
    return reconnect_at_;
  }
  void set_reconnect_at(std::optional<std::chrono::steady_clock::time_point> at) noexcept {
    reconnect_at_ = at;
  }
  std::uint64_t latency() const noexcept { return latency_; }
  std::uint32_t rate() const noexcept { return rate_; }
  const std::optional<SpanMapping>& mapping() const noexcept { return mapping_; }
  bool has_origin() const noexcept { return mapping_.has_value(); }
  std::uint64_t origin() const noexcept { return origin_; }
  std::uint64_t expected() const noexcept { return expected_; }
  bool progress() const noexcept { return progress_; }

 private:
  template <class Send>
  boost::asio::awaitable<std::expected<void, SendChunkError<SendFailureOf<Send>>>> send_due(
      Send send, std::expected<Taken, AudioGap> taken) {
    using Error = SendChunkError<SendFailureOf<Send>>;
    if (!taken) co_return std::unexpected(Error{taken.error()});
    if (*taken == Taken::Ignored || !message_due()) co_return std::expected<void, Error>{};
    auto sent = co_await std::invoke(send, message());
    if (!sent) co_return std::unexpected(Error{std::move(sent).error()});
    message_sent();
    co_return std::expected<void, Error>{};
  }

  void append_silence(std::uint64_t samples);
  void append_samples(std::span<const std::int16_t> samples);

  std::optional<std::uint64_t> confirmed_;
  SessionConfig settings_;
  // Kept in wire form (little-endian bytes), so that a message is the buffer itself.
  std::vector<std::byte> pending_;
  std::chrono::steady_clock::time_point last_message_;
  std::optional<std::chrono::steady_clock::time_point> reconnect_at_;
  std::uint64_t latency_;
  std::uint32_t rate_;
  std::optional<SpanMapping> mapping_;
  std::uint64_t origin_ = 0;
  std::uint64_t expected_ = 0;
  bool progress_;
};

}  // namespace hushmark::client
