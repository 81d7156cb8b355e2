#include "src/filter/video_sync/video_sync_entry.hpp"

#include <atomic>

#include "src/filter/video_sync/video_sync.hpp"

namespace hushmark::obs {

std::int64_t video_delay_ms(std::chrono::nanoseconds delay) {
  // Nanoseconds in 64 bits hold under 300 years, so the milliseconds always fit.
  return std::chrono::floor<std::chrono::milliseconds>(delay).count();
}

std::uint64_t next_video_sync_key() noexcept {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

VideoSyncEntry::VideoSyncEntry(VideoSync& sync) : sync_(&sync), key_(next_video_sync_key()) {}

VideoSyncEntry::VideoSyncEntry() : VideoSyncEntry(video_sync()) {}

VideoSyncEntry::~VideoSyncEntry() {
  try {
    sync_->unregister(key_);
  } catch (...) {
    // Removing allocates nothing; only the lock could fail, and a filter being freed must not
    // end the process over it.
  }
}

}  // namespace hushmark::obs
