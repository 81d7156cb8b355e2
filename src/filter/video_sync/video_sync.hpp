#pragma once
// Video sync: for every video source that enabled filters name, exactly one delay filter of the
// module's with the largest delay they ask for, and none once no enabled filter asks any more.
//
// Registrations change at once, under the registry lock. Bringing a source's delay filter up to
// date (reading the wanted delay and applying it) runs for one source at a time in the whole
// process: a thread that finds another one applying hands its sources over (HandOffQueue), so a
// delay read before a change is never applied after the application that follows the change.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <obs.h>

#include "src/filter/video_sync/hand_off_queue.hpp"
#include "src/filter/video_sync/video_sync_registry.hpp"

namespace hushmark::obs {

class VideoSyncEntry;

// Brings one source to a wanted delay; false when the source does not exist.
using ApplyDelayStep =
    std::function<bool(std::string_view uuid, std::optional<std::int64_t> wanted_ms)>;

class VideoSync {
 public:
  // The process uses one, with apply_video_delay as its step (video_sync()); tests make their
  // own around the same step.
  explicit VideoSync(ApplyDelayStep apply);
  VideoSync(const VideoSync&) = delete;
  VideoSync& operator=(const VideoSync&) = delete;

  // Stores the registration and brings the source it left (if any) and the one it names up to
  // date; a source that does not exist sets the retry flag. Never clears the flag.
  void register_values(std::uint64_t key, VideoSyncRegistration registration);

  // Removes the registration and changes no delay filter.
  std::optional<RemovedVideoSync> unregister(std::uint64_t key);

  // The filter leaving its source: removes the registration and, when reapply is true, brings
  // the source it named to what the remaining registrations want. That source not existing
  // sets the retry flag only when a delay is still wanted for it.
  std::optional<RemovedVideoSync> remove(std::uint64_t key, bool reapply);

  // Brings every registered source up to date; the retry flag ends up set exactly when one of
  // them does not exist.
  void reapply();

  // True when some source that had to be brought up to date did not exist.
  bool retry_pending() const noexcept { return retry_.load(std::memory_order_acquire); }

  VideoSyncRegistrations registrations() const { return registry_.snapshot(); }

 private:
  enum class Retry {
    OnMissing,        // a missing source sets the flag
    OnMissingWanted,  // ... only while a delay is wanted for it
    Recompute,        // every registered source: the flag says whether one is missing
  };
  struct Request {
    Retry retry;
    std::string source;  // empty for Recompute

    friend bool operator==(const Request&, const Request&) = default;
  };

  void run(const Request& request);
  void set_retry() noexcept { retry_.store(true, std::memory_order_release); }

  ApplyDelayStep apply_;
  VideoSyncRegistry registry_;
  std::atomic<bool> retry_{false};
  HandOffQueue<Request> queue_;
};

// The process-wide video sync; never destroyed (OBS threads may use it while the process ends).
VideoSync& video_sync();

// The entry's current values as its registration.
void register_video_sync(const VideoSyncEntry& entry);
std::optional<RemovedVideoSync> unregister_video_sync(std::uint64_t key);
// filter_remove's part: see VideoSync::remove.
std::optional<RemovedVideoSync> remove_video_sync(std::uint64_t key, bool reapply);
void reapply_video_delays();

// The handler of OBS's global "source_load" signal: re-applies every source, whatever the retry
// flag says.
void on_source_load(void* data, calldata_t* call_data) noexcept;

}  // namespace hushmark::obs
