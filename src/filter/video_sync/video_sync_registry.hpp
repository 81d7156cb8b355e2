#pragma once
// The process-wide record of which video source each filter wants delayed, and by how much, and
// the decisions read from it.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hushmark::obs {

// A copy of a filter's video-sync values as they were at its last registration.
struct VideoSyncRegistration {
  std::string video_source;  // UUID; empty for none
  std::int64_t delay_ms = 0;
  bool enabled = true;

  friend bool operator==(const VideoSyncRegistration&, const VideoSyncRegistration&) = default;
};

// By filter key, ascending.
using VideoSyncRegistrations = std::map<std::uint64_t, VideoSyncRegistration>;

// The largest delay that an enabled registration naming exactly uuid asks for; delays below
// 1 ms never count. None when no registration asks for one.
std::optional<std::int64_t> max_video_delay_for_source(const VideoSyncRegistrations& registrations,
                                                       std::string_view uuid);

// The sources a registration change has to bring up to date, in order: the one it left (when it
// named another, non-empty one), then the one it names (when not empty).
std::vector<std::string> sources_after_registration(
    const std::optional<VideoSyncRegistration>& earlier, const VideoSyncRegistration& now);

// Every non-empty source that a registration names, enabled or not, once each, sorted byte for
// byte.
std::vector<std::string> registered_sources(const VideoSyncRegistrations& registrations);

// What removing a registration gives back: the source it named and, when that is not empty, the
// largest delay the remaining registrations still want for it.
struct RemovedVideoSync {
  std::string video_source;
  std::optional<std::int64_t> max_delay_ms;

  friend bool operator==(const RemovedVideoSync&, const RemovedVideoSync&) = default;
};

// The registrations under their lock. The lock is held only to change or read the map: never
// across a call into OBS.
class VideoSyncRegistry {
 public:
  // Stores the registration under key; gives back the one it replaced.
  std::optional<VideoSyncRegistration> insert(std::uint64_t key,
                                              VideoSyncRegistration registration);

  // Removes the registration of key; none when the key was not registered.
  std::optional<RemovedVideoSync> remove(std::uint64_t key);

  std::optional<std::int64_t> max_delay_for(std::string_view uuid) const;

  // registered_sources, each with the delay wanted for it, taken under one lock.
  std::vector<std::pair<std::string, std::optional<std::int64_t>>> wanted_delays() const;

  VideoSyncRegistrations snapshot() const;

 private:
  mutable std::mutex mutex_;
  VideoSyncRegistrations registrations_;
};

}  // namespace hushmark::obs
