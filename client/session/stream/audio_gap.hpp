#pragma once
// Why a chunk could not join a connection's stream.

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace hushmark::client {

// The chunk starts more than one second (16000 samples) after the stream's end; filling that
// much with silence would shift the service's clock too far, so the connection is renewed.
struct AudioGap {
  std::uint64_t missing = 0;  // samples between the stream's end and the chunk
  friend bool operator==(const AudioGap&, const AudioGap&) = default;
};

std::string to_string(const AudioGap& gap);

}  // namespace hushmark::client

template <>
struct fmt::formatter<hushmark::client::AudioGap> : fmt::formatter<std::string_view> {
  auto format(const hushmark::client::AudioGap& gap, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(hushmark::client::to_string(gap), ctx);
  }
};
