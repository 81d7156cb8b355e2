#pragma once
// Why a chunk could not join a connection's stream, and the error of sending a chunk: that, or
// the failure of the send itself, whatever type the connection reports it in.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

namespace hushmark::client {

// The chunk starts more than one second (16000 samples) after the stream's end; filling that
// much with silence would shift the service's clock too far, so the connection is renewed.
struct AudioGap {
  std::uint64_t missing = 0;  // samples between the stream's end and the chunk
  friend bool operator==(const AudioGap&, const AudioGap&) = default;
};

std::string to_string(const AudioGap& gap);

template <class SendError>
struct SendChunkError {
  std::variant<AudioGap, SendError> cause;

  bool is_gap() const noexcept { return std::holds_alternative<AudioGap>(cause); }
  friend bool operator==(const SendChunkError&, const SendChunkError&) = default;
};

template <class SendError>
std::string to_string(const SendChunkError<SendError>& error) {
  return std::visit(
      [](const auto& cause) -> std::string {
        using hushmark::client::to_string;
        return to_string(cause);
      },
      error.cause);
}

}  // namespace hushmark::client

template <>
struct fmt::formatter<hushmark::client::AudioGap> : fmt::formatter<std::string_view> {
  auto format(const hushmark::client::AudioGap& gap, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(hushmark::client::to_string(gap), ctx);
  }
};

template <class SendError>
struct fmt::formatter<hushmark::client::SendChunkError<SendError>>
    : fmt::formatter<std::string_view> {
  auto format(const hushmark::client::SendChunkError<SendError>& error, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(hushmark::client::to_string(error), ctx);
  }
};
