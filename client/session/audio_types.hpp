#pragma once
// What the audio thread and a filter's session hand each other.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace hushmark::client {

// A run of 16 kHz mono samples; position counts the 16 kHz samples produced before it.
struct AudioChunk {
  std::uint64_t position = 0;
  std::vector<std::int16_t> samples;
};

// One interval to censor in the filter's frame numbering, end exclusive.
struct CensorSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const CensorSpan&, const CensorSpan&) = default;
};

// First filter frame to fade out; kNoHold when unchecked audio may pass.
class HoldPosition {
 public:
  static constexpr std::int64_t kNoHold = -1;
  std::int64_t load() const noexcept { return value_.load(std::memory_order_acquire); }
  void store(std::int64_t v) noexcept { value_.store(v, std::memory_order_release); }

 private:
  std::atomic<std::int64_t> value_{kNoHold};
};

using SharedHoldPosition = std::shared_ptr<HoldPosition>;
using SharedCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

}  // namespace hushmark::client
