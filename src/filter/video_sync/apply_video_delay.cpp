/*
 * Carries out a delay filter plan on a live source. apply_video_delay finds the source, takes
 * references to its filters, reduces each to a plain view and lets plan_video_delay decide; only
 * then does it remove, create or change filters. The plan's positions index both `views` and
 * `filters.refs`, so the two must keep the same order and length.
 */
#include "src/filter/video_sync/apply_video_delay.hpp"

#include <new>
#include <string>
#include <vector>

#include "client/core/log.hpp"
#include "src/filter/video_sync/delay_filter_plan.hpp"
#include "src/lib/c_string.hpp"
#include "src/lib/locale.hpp"
#include "src/lib/source_ref.hpp"
#include "src/lib/source_uuid.hpp"

namespace hushmark::obs {
namespace {

constexpr std::string_view kTarget = "obs_hushmark::filter::video_sync";

// Ids and marks are compared byte for byte, as OBS gives them.
std::string bytes_of(const char* text) {
  // Building a std::string from a null pointer is undefined, so null becomes empty text.
  return text == nullptr ? std::string() : std::string(text);
}

// A name for the log: OBS gives no guarantee that it is valid UTF-8.
std::string name_of(obs_source_t* source) {
  return text_from_obs(obs_source_get_name(source));
}

SourceFilterView view_of(obs_source_t* filter) {
  SourceFilterView view;
  view.kind = bytes_of(obs_source_get_unversioned_id(filter));
  // Filters of another kind keep the default has_settings = false and so can never count as owned.
  if (view.kind != kDelayFilterKind) return view;
  DataRef settings(obs_source_get_settings(filter));
  view.has_settings = settings != nullptr;
  if (settings) {
    view.owner = bytes_of(obs_data_get_string(settings.get(), kOwnerKey));
    view.delay_ms = obs_data_get_int(settings.get(), kDelayMsKey);
  }
  view.enabled = obs_source_enabled(filter);
  return view;
}

// The settings of a delay filter of ours; none when OBS gives no settings data.
DataRef owned_settings(std::int64_t delay_ms) {
  DataRef settings(obs_data_create());
  if (settings) {
    obs_data_set_int(settings.get(), kDelayMsKey, delay_ms);
    obs_data_set_string(settings.get(), kOwnerKey, kOwnerMark);
  }
  return settings;
}

// Failure is not reported to the caller: without settings data it returns silently, without a
// filter it logs a warning.
void create_delay_filter(obs_source_t* source, const std::string& source_name,
                         std::int64_t delay_ms) {
  DataRef settings = owned_settings(delay_ms);
  if (!settings) return;
  const std::string name = to_c_string(locale_text(kDelayFilterNameKey));
  SourceRef filter(obs_source_create(kDelayFilterKind, name.c_str(), settings.get(), nullptr));
  if (!filter) {
    log_warn(kTarget, "could not create the video delay filter");
    return;
  }
  // The source takes its own reference to the filter, so `filter` can release the one from
  // creation.
  obs_source_filter_add(source, filter.get());
  log_info(kTarget, "video of \"{}\" delayed by {} ms", source_name, delay_ms);
}

}  // namespace

void collect_filters(obs_source_t* /*parent*/, obs_source_t* child, void* param) noexcept {
  auto* list = static_cast<SourceRefList*>(param);
  SourceRef ref(obs_source_get_ref(child));
  // A child that can no longer be referenced is left out, and the list still counts as complete.
  if (!ref) return;
  try {
    list->refs.push_back(std::move(ref));
  } catch (...) {
    list->complete = false;  // ref releases the reference it could not hand over
  }
}

bool apply_video_delay(std::string_view uuid, std::optional<std::int64_t> wanted_ms) {
  if (uuid.empty()) return true;
  // c_str() would end at the first NUL anyway; cutting there makes `id` equal to what is looked
  // up. Without a NUL, find gives npos and the whole text is kept.
  const std::string id(uuid.substr(0, uuid.find('\0')));
  SourceRef source = source_by_uuid(id.c_str());
  if (!source) return false;
  if (obs_source_removed(source.get())) return true;

  // Filters are changed only after the enumeration has ended, never from inside its callback.
  SourceRefList filters;
  obs_source_enum_filters(source.get(), &collect_filters, &filters);
  // A short list could hide an owned filter and lead to a second one being created, so this stops
  // before anything is changed.
  if (!filters.complete) throw std::bad_alloc();
  std::vector<SourceFilterView> views;
  views.reserve(filters.refs.size());
  for (const SourceRef& filter : filters.refs) views.push_back(view_of(filter.get()));

  const DelayFilterPlan plan = plan_video_delay(wanted_ms, views);
  const std::string source_name = name_of(source.get());
  for (std::size_t position : plan.remove) {
    obs_source_filter_remove(source.get(), filters.refs[position].get());
    if (plan.log_removals) log_info(kTarget, "video delay removed from \"{}\"", source_name);
  }
  // Dereferencing wanted_ms is valid here and below, because the plan sets `create` or `kept` only
  // when a delay is wanted.
  if (plan.create) create_delay_filter(source.get(), source_name, *wanted_ms);
  if (plan.kept) {
    // Removals do not shift this position, since it indexes the collected references and not OBS's
    // own list.
    obs_source_t* kept = filters.refs[*plan.kept].get();
    if (plan.enable_kept) obs_source_set_enabled(kept, true);
    if (plan.update_kept) {
      if (DataRef settings = owned_settings(*wanted_ms)) obs_source_update(kept, settings.get());
    }
  }
  return true;
}

}  // namespace hushmark::obs
