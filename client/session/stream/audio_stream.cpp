/*
 * Turns chunks with absolute 16 kHz positions into one gapless byte buffer, and maps the service's
 * progress back to filter frames. take_chunk compares each chunk with expected_, the stream's end,
 * and pads, trims, ignores or refuses it; the bytes then stay in pending_ until message_sent
 * clears them. A first chunk must have come before confirm_progress can answer, since that chunk
 * sets the origin.
 */
#include "client/session/stream/audio_stream.hpp"

#include <bit>
#include <cstring>
#include <limits>

#include "client/session/stream/map_position.hpp"

namespace hushmark::client {

AudioStream::AudioStream(std::uint64_t latency, std::uint32_t rate, SessionConfig settings,
                         bool progress, std::chrono::steady_clock::time_point created)
    : settings_(std::move(settings)),
      last_message_(created),
      latency_(latency),
      rate_(rate),
      progress_(progress) {
  pending_.reserve(kPendingCapacity * 2);
}

std::expected<AudioStream::Taken, AudioGap> AudioStream::take_chunk(const AudioChunk& chunk) {
  const std::uint64_t start = chunk.position;
  const std::uint64_t count = chunk.samples.size();
  if (!mapping_) {
    mapping_ = SpanMapping{{}, latency_, rate_, start};
    origin_ = start;
    expected_ = start;
  }
  // Positions near the top of the range end there rather than wrap.
  const std::uint64_t end = count > std::numeric_limits<std::uint64_t>::max() - start
                                ? std::numeric_limits<std::uint64_t>::max()
                                : start + count;
  // An empty first chunk ends here too, yet it has already fixed the origin.
  if (end <= expected_) return Taken::Ignored;

  const std::uint64_t gap = start > expected_ ? start - expected_ : 0;
  // Returns before pending_ or expected_ change, so a refused chunk leaves the stream's end where
  // it was.
  if (gap > kLongestFilledGap) return std::unexpected(AudioGap{gap});

  append_silence(gap);
  // Samples the stream already has: with expected_ at 1000 and a chunk of 320 samples at 900,
  // known is 100 and 220 are added.
  const std::uint64_t known = expected_ > start ? expected_ - start : 0;
  append_samples(std::span(chunk.samples).subspan(static_cast<std::size_t>(known)));
  expected_ = end;
  return Taken::Appended;
}

std::optional<std::uint64_t> AudioStream::confirm_progress(double heard_sec) {
  if (!mapping_) return std::nullopt;
  confirmed_ = map_position(heard_sec - kProgressMarginSec, origin_, latency_, rate_);
  return confirmed_;
}

void AudioStream::append_silence(std::uint64_t samples) {
  pending_.resize(pending_.size() + static_cast<std::size_t>(samples) * 2, std::byte{0});
}

void AudioStream::append_samples(std::span<const std::int16_t> samples) {
  const std::size_t at = pending_.size();
  pending_.resize(at + samples.size() * 2);
  std::byte* out = pending_.data() + at;
  if constexpr (std::endian::native == std::endian::little) {
    // The one copy of the samples between the chunk and the message.
    std::memcpy(out, samples.data(), samples.size_bytes());
  } else {
    for (const std::int16_t sample : samples) {
      const auto bits = static_cast<std::uint16_t>(sample);
      *out++ = static_cast<std::byte>(bits & 0xFFu);
      *out++ = static_cast<std::byte>(bits >> 8);
    }
  }
}

}  // namespace hushmark::client
