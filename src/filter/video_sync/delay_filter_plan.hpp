#pragma once
// The module's delay filter on a video source: how it is recognised, and what bringing a source
// to a wanted delay does to the filters it carries. No OBS calls here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hushmark::obs {

// OBS's own asynchronous video delay filter and its delay setting.
inline constexpr const char* kDelayFilterKind = "async_delay_filter";
inline constexpr const char* kDelayMsKey = "delay_ms";
// The mark that makes a delay filter the module's: only marked filters are ever touched.
inline constexpr const char* kOwnerKey = "hushmark_owner";
inline constexpr const char* kOwnerMark = "hushmark";
// The locale key of the name a created delay filter gets.
inline constexpr const char* kDelayFilterNameKey = "VideoSync.FilterName";

// One filter of a video source as far as the decision needs it.
struct SourceFilterView {
  std::string kind;           // unversioned id
  bool has_settings = false;  // the rest is read only for delay filters with settings
  std::string owner;          // the owner mark's text
  std::int64_t delay_ms = 0;
  bool enabled = true;

  friend bool operator==(const SourceFilterView&, const SourceFilterView&) = default;
};

// A delay filter of OBS's kind with settings whose owner mark is not empty (whatever it says).
bool is_owned_delay_filter(const SourceFilterView& filter);

struct DelayFilterPlan {
  std::vector<std::size_t> remove{};  // positions in the source's filter list, in removal order
  bool log_removals = false;          // one line per removed filter
  bool create = false;                // a new marked delay filter with the wanted delay
  std::optional<std::size_t> kept{};  // the owned filter that stays
  bool enable_kept = false;
  bool update_kept = false;  // its settings get the wanted delay and the mark

  friend bool operator==(const DelayFilterPlan&, const DelayFilterPlan&) = default;
};

// No delay wanted: every owned filter goes. A delay wanted: the first owned filter stays (enabled,
// with the wanted delay and the exact mark), the others go from the last one back; without an
// owned filter a new one is made.
DelayFilterPlan plan_video_delay(std::optional<std::int64_t> wanted_ms,
                                 std::span<const SourceFilterView> filters);

}  // namespace hushmark::obs
