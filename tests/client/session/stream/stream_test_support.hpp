#pragma once
// What the stream tests share: a sender that keeps every message it is given (and can be told
// to fail), running a stream's send on an executor, and a known sample at every position.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "client/session/audio_types.hpp"

namespace hushmark::client {

// Failures name spans by their frames rather than their bytes.
inline void PrintTo(const CensorSpan& span, std::ostream* out) {
  *out << "[" << span.start << ", " << span.end << ")";
}

}  // namespace hushmark::client

namespace hushmark::client::testing {

namespace asio = boost::asio;

struct SendFailed {
  std::string text;
  friend bool operator==(const SendFailed&, const SendFailed&) = default;
};
inline std::string to_string(const SendFailed& failure) {
  return failure.text;
}

struct SentMessages {
  std::vector<std::vector<std::byte>> messages;
  std::optional<SendFailed> fail_next;
};

// Suspends before it copies, as a real send does, so the payload view must outlive a
// suspension.
inline asio::awaitable<std::expected<void, SendFailed>> record_message(
    SentMessages* sent, std::span<const std::byte> payload) {
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  if (sent->fail_next) {
    SendFailed failure = std::move(*sent->fail_next);
    sent->fail_next.reset();
    co_return std::unexpected(std::move(failure));
  }
  sent->messages.emplace_back(payload.begin(), payload.end());
  co_return std::expected<void, SendFailed>{};
}

struct RecordingSender {
  SentMessages* sent;
  asio::awaitable<std::expected<void, SendFailed>> operator()(
      std::span<const std::byte> payload) const {
    return record_message(sent, payload);
  }
};

template <class T>
T run_on(asio::io_context& io, asio::awaitable<T> task) {
  auto future = asio::co_spawn(io, std::move(task), asio::use_future);
  io.restart();
  io.run();
  return future.get();
}

// A sample value that differs from its neighbours, so that a misplaced run shows.
inline std::int16_t sample_at(std::uint64_t position) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(position * 40503u + 1u));
}

inline AudioChunk chunk_at(std::uint64_t position, std::size_t count) {
  AudioChunk chunk{position, {}};
  chunk.samples.reserve(count);
  for (std::size_t i = 0; i < count; ++i) chunk.samples.push_back(sample_at(position + i));
  return chunk;
}

// Little-endian 16-bit samples back from message bytes.
inline std::vector<std::int16_t> decode(std::span<const std::byte> bytes) {
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto low = static_cast<std::uint16_t>(bytes[i]);
    const auto high = static_cast<std::uint16_t>(bytes[i + 1]);
    samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8))));
  }
  return samples;
}

}  // namespace hushmark::client::testing
