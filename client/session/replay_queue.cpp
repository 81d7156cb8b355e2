#include "client/session/replay_queue.hpp"

#include <limits>
#include <utility>

#include "client/session/stream/saturating_conversion.hpp"

namespace hushmark::client {

namespace {

// Where a chunk ends; a position so close to the end of the range that the chunk would run
// past it ends at the largest value instead of wrapping round to the start.
std::uint64_t end_of(const AudioChunk& chunk) noexcept {
  const auto size = static_cast<std::uint64_t>(chunk.samples.size());
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - chunk.position;
  return size > room ? std::numeric_limits<std::uint64_t>::max() : chunk.position + size;
}

}  // namespace

std::uint64_t delay_in_samples(std::chrono::nanoseconds delay) noexcept {
  const auto count = delay.count();
  const auto seconds = static_cast<double>(count / 1'000'000'000);
  const auto nanoseconds = static_cast<double>(count % 1'000'000'000);
  return saturate_to_u64((seconds + nanoseconds / 1e9) * 16000.0);
}

void ReplayQueue::push(AudioChunk chunk, TimePoint now) {
  if (!chunks_.empty() && end_of(chunks_.back()) != chunk.position) chunks_.clear();
  last_arrival_ = now;
  chunks_.push_back(std::move(chunk));
  trim();
}

void ReplayQueue::set_delay(std::chrono::nanoseconds delay) {
  limit_ = delay_in_samples(delay);
  trim();
}

std::vector<AudioChunk> ReplayQueue::snapshot() const {
  return {chunks_.begin(), chunks_.end()};
}

void ReplayQueue::trim() {
  if (chunks_.empty()) return;
  const std::uint64_t newest_end = end_of(chunks_.back());
  const std::uint64_t cut = limit_ > newest_end ? 0 : newest_end - limit_;
  while (!chunks_.empty() && end_of(chunks_.front()) <= cut) chunks_.pop_front();
}

}  // namespace hushmark::client
