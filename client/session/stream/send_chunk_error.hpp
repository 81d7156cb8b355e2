#pragma once
// The error of sending a chunk on a connection's stream: the chunk could not join the stream,
// or the send itself failed, in whatever type the connection reports that.

#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "client/session/stream/audio_gap.hpp"

namespace hushmark::client {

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

template <class SendError>
struct fmt::formatter<hushmark::client::SendChunkError<SendError>>
    : fmt::formatter<std::string_view> {
  auto format(const hushmark::client::SendChunkError<SendError>& error, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(hushmark::client::to_string(error), ctx);
  }
};
