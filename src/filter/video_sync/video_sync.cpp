#include "src/filter/video_sync/video_sync.hpp"

#include <utility>

#include "src/filter/video_sync/apply_video_delay.hpp"
#include "src/filter/video_sync/video_sync_entry.hpp"
#include "src/lib/guard.hpp"

namespace hushmark::obs {

VideoSync::VideoSync(ApplyDelayStep apply)
    : apply_(std::move(apply)), queue_([this](const Request& request) { run(request); }) {}

void VideoSync::register_values(std::uint64_t key, VideoSyncRegistration registration) {
  const VideoSyncRegistration now = registration;
  const auto earlier = registry_.insert(key, std::move(registration));
  std::vector<Request> requests;
  for (std::string& source : sources_after_registration(earlier, now))
    requests.push_back({Retry::OnMissing, std::move(source)});
  if (!requests.empty()) queue_.submit(std::move(requests));
}

std::optional<RemovedVideoSync> VideoSync::unregister(std::uint64_t key) {
  return registry_.remove(key);
}

std::optional<RemovedVideoSync> VideoSync::remove(std::uint64_t key, bool reapply) {
  auto removed = registry_.remove(key);
  if (reapply && removed && !removed->video_source.empty())
    queue_.submit({{Retry::OnMissingWanted, removed->video_source}});
  return removed;
}

void VideoSync::reapply() {
  queue_.submit({{Retry::Recompute, {}}});
}

void VideoSync::run(const Request& request) {
  if (request.retry == Retry::Recompute) {
    bool missing = false;
    for (const auto& [source, wanted] : registry_.wanted_delays())
      if (!apply_(source, wanted)) missing = true;
    retry_.store(missing, std::memory_order_release);
    return;
  }
  // Read now, not when the request was made: the registrations may have changed since.
  const std::optional<std::int64_t> wanted = registry_.max_delay_for(request.source);
  if (apply_(request.source, wanted)) return;
  if (request.retry == Retry::OnMissing || wanted) set_retry();
}

VideoSync& video_sync() {
  static VideoSync* const instance = new VideoSync(&apply_video_delay);
  return *instance;
}

void register_video_sync(const VideoSyncEntry& entry) {
  entry.sync().register_values(entry.key(), {entry.video_source, entry.delay_ms, entry.enabled});
}

std::optional<RemovedVideoSync> unregister_video_sync(std::uint64_t key) {
  return video_sync().unregister(key);
}

std::optional<RemovedVideoSync> remove_video_sync(std::uint64_t key, bool reapply) {
  return video_sync().remove(key, reapply);
}

void reapply_video_delays() {
  video_sync().reapply();
}

void on_source_load(void* /*data*/, calldata_t* /*call_data*/) noexcept {
  guarded_call([] { reapply_video_delays(); });
}

}  // namespace hushmark::obs
