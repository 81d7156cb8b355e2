#pragma once
// Where a time on a connection's 16 kHz stream lies in the filter's frame numbering.

#include <cstdint>

namespace hushmark::client {

// The service counts seconds from the connection's first sample, whose 16 kHz position is
// `origin`; the resampler's output runs `latency` samples behind its input, and the resampler
// and the censor engine are fed the same frames from the filter's first buffer on. So 16 kHz
// position k is filter frame (k - latency) * rate / 16000, rounded, never below 0.
std::uint64_t map_position(double t, std::uint64_t origin, std::uint64_t latency,
                           std::uint32_t rate) noexcept;

}  // namespace hushmark::client
