#pragma once
// What the audio thread and a filter's session hand each other.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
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

// First filter frame to fade out; kNoHold (any negative value) when unchecked audio may pass.
// frame() and set_frame() give the same as an optional frame, the form the censor engine
// takes, so that the signed cell's "none" is translated here only. Only the session writes the
// cell; the audio thread reads it.
class HoldPosition {
 public:
  static constexpr std::int64_t kNoHold = -1;
  std::int64_t load() const noexcept { return value_.load(std::memory_order_acquire); }
  void store(std::int64_t v) noexcept { value_.store(v, std::memory_order_release); }

  std::optional<std::uint64_t> frame() const noexcept {
    const std::int64_t v = load();
    if (v < 0) return std::nullopt;
    return static_cast<std::uint64_t>(v);
  }
  // A frame beyond the cell's range is held at its largest value: later than any frame a
  // filter reaches, so it fades nothing either way.
  void set_frame(std::optional<std::uint64_t> frame) noexcept {
    store(frame ? clamp_to_cell(*frame) : kNoHold);
  }
  // Moves a set hold up to `frame`, never down, and leaves a hold of none as it is: the cell
  // is compared as unsigned, where every negative value lies above any frame. The exchange
  // loop keeps a store of none or a higher raise that lands meanwhile.
  void raise_to(std::uint64_t frame) noexcept {
    const std::int64_t target = clamp_to_cell(frame);
    std::int64_t current = value_.load(std::memory_order_relaxed);
    while (static_cast<std::uint64_t>(current) < static_cast<std::uint64_t>(target) &&
           !value_.compare_exchange_weak(current, target, std::memory_order_release,
                                         std::memory_order_relaxed)) {
    }
  }

 private:
  static constexpr std::int64_t clamp_to_cell(std::uint64_t frame) noexcept {
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(frame, kLargest));
  }

  std::atomic<std::int64_t> value_{kNoHold};
};

using SharedHoldPosition = std::shared_ptr<HoldPosition>;

// The 16 kHz position from which the session wants the audio bell rung for a chunk. While it
// streams, the session gathers chunks into messages of a fixed size and can do nothing with a
// chunk that does not complete one, so it asks for a ring only from the position that
// completes the next message: each wake-up costs the audio thread a system call that wakes
// another thread, the largest part of its work on a chunk. 0, the start and whenever the
// session takes audio in any other way, asks for a ring after every chunk. A chunk that is not
// rung for stays in the channel and is taken with the next one that is.
class BellThreshold {
 public:
  // Whether a chunk ending (exclusive) at `chunk_end` should ring.
  bool wants_ring(std::uint64_t chunk_end) const noexcept {
    return chunk_end >= value_.load(std::memory_order_acquire);
  }
  void ring_from(std::uint64_t position) noexcept {
    value_.store(position, std::memory_order_release);
  }
  void ring_always() noexcept { ring_from(0); }
  std::uint64_t position() const noexcept { return value_.load(std::memory_order_acquire); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

using SharedBellThreshold = std::shared_ptr<BellThreshold>;
using SharedCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

}  // namespace hushmark::client
