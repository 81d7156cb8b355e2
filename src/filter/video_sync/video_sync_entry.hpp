#pragma once
// A filter's own video-sync values. The filter keeps it under its entry lock and registers it
// (register_video_sync) whenever the values change.

#include <chrono>
#include <cstdint>
#include <string>

namespace hushmark::obs {

class VideoSync;

// A filter's delay in milliseconds: whole milliseconds, rounded down.
std::int64_t video_delay_ms(std::chrono::nanoseconds delay);

// The next filter key of the process: 1 for the first filter, then one more for every filter.
std::uint64_t next_video_sync_key() noexcept;

class VideoSyncEntry {
 public:
  // Takes a new key; no video source, no delay, enabled.
  explicit VideoSyncEntry(VideoSync& sync);
  VideoSyncEntry();  // with the process-wide video sync

  // Removes the registration and changes no delay filter: those already placed stay until the
  // next re-application.
  ~VideoSyncEntry();

  VideoSyncEntry(const VideoSyncEntry&) = delete;
  VideoSyncEntry& operator=(const VideoSyncEntry&) = delete;

  std::uint64_t key() const noexcept { return key_; }
  VideoSync& sync() const noexcept { return *sync_; }

  std::string video_source;  // UUID of the chosen video source; empty for none
  std::int64_t delay_ms = 0;
  bool enabled = true;  // as OBS last reported the filter

 private:
  VideoSync* sync_;
  std::uint64_t key_;
};

}  // namespace hushmark::obs
