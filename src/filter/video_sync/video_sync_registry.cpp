#include "src/filter/video_sync/video_sync_registry.hpp"

#include <algorithm>
#include <utility>

namespace hushmark::obs {

std::optional<std::int64_t> max_video_delay_for_source(const VideoSyncRegistrations& registrations,
                                                       std::string_view uuid) {
  std::optional<std::int64_t> wanted;
  for (const auto& [key, registration] : registrations) {
    if (!registration.enabled || registration.delay_ms < 1 || registration.video_source != uuid)
      continue;
    wanted = std::max(wanted.value_or(registration.delay_ms), registration.delay_ms);
  }
  return wanted;
}

std::vector<std::string> sources_after_registration(
    const std::optional<VideoSyncRegistration>& earlier, const VideoSyncRegistration& now) {
  std::vector<std::string> sources;
  if (earlier && !earlier->video_source.empty() && earlier->video_source != now.video_source)
    sources.push_back(earlier->video_source);
  if (!now.video_source.empty()) sources.push_back(now.video_source);
  return sources;
}

std::vector<std::string> registered_sources(const VideoSyncRegistrations& registrations) {
  std::vector<std::string> sources;
  for (const auto& [key, registration] : registrations)
    if (!registration.video_source.empty()) sources.push_back(registration.video_source);
  std::ranges::sort(sources);
  const auto [first, last] = std::ranges::unique(sources);
  sources.erase(first, last);
  return sources;
}

std::optional<VideoSyncRegistration> VideoSyncRegistry::insert(std::uint64_t key,
                                                               VideoSyncRegistration registration) {
  std::lock_guard lock(mutex_);
  auto found = registrations_.find(key);
  if (found == registrations_.end()) {
    registrations_.emplace(key, std::move(registration));
    return std::nullopt;
  }
  return std::exchange(found->second, std::move(registration));
}

std::optional<RemovedVideoSync> VideoSyncRegistry::remove(std::uint64_t key) {
  std::lock_guard lock(mutex_);
  auto node = registrations_.extract(key);
  if (node.empty()) return std::nullopt;
  RemovedVideoSync removed{std::move(node.mapped().video_source), std::nullopt};
  if (!removed.video_source.empty())
    removed.max_delay_ms = max_video_delay_for_source(registrations_, removed.video_source);
  return removed;
}

std::optional<std::int64_t> VideoSyncRegistry::max_delay_for(std::string_view uuid) const {
  std::lock_guard lock(mutex_);
  return max_video_delay_for_source(registrations_, uuid);
}

std::vector<std::pair<std::string, std::optional<std::int64_t>>> VideoSyncRegistry::wanted_delays()
    const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, std::optional<std::int64_t>>> wanted;
  for (std::string& source : registered_sources(registrations_)) {
    auto delay = max_video_delay_for_source(registrations_, source);
    wanted.emplace_back(std::move(source), delay);
  }
  return wanted;
}

VideoSyncRegistrations VideoSyncRegistry::snapshot() const {
  std::lock_guard lock(mutex_);
  return registrations_;
}

}  // namespace hushmark::obs
