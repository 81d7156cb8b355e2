/*
 * Works out the changes from plain views, leaving their execution to the caller. The first
 * matching case settles the plan: no delay wanted, no owned filter, or one to keep.
 */
#include "src/filter/video_sync/delay_filter_plan.hpp"

#include <ranges>

namespace hushmark::obs {

bool is_owned_delay_filter(const SourceFilterView& filter) {
  return filter.kind == kDelayFilterKind && filter.has_settings && !filter.owner.empty();
}

DelayFilterPlan plan_video_delay(std::optional<std::int64_t> wanted_ms,
                                 std::span<const SourceFilterView> filters) {
  std::vector<std::size_t> owned;
  for (std::size_t i = 0; i < filters.size(); ++i)
    if (is_owned_delay_filter(filters[i])) owned.push_back(i);

  DelayFilterPlan plan;
  if (!wanted_ms) {
    plan.remove = owned;
    plan.log_removals = true;
    return plan;
  }
  if (owned.empty()) {
    plan.create = true;
    return plan;
  }
  // With owned positions 1, 3 and 4, filter 1 stays and the removal order is 4, 3.
  for (std::size_t position : owned | std::views::drop(1) | std::views::reverse)
    plan.remove.push_back(position);
  const SourceFilterView& kept = filters[owned.front()];
  plan.kept = owned.front();
  plan.enable_kept = !kept.enabled;
  // A filter that already has the wanted delay and exact mark is not updated, so repeating the
  // same request changes nothing.
  plan.update_kept = !(kept.delay_ms == *wanted_ms && kept.owner == kOwnerMark);
  return plan;
}

}  // namespace hushmark::obs
