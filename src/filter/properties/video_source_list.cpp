/*
 * Gathers the sources that can be delayed and builds the rows offered for them. The callback only
 * collects references while OBS enumerates; async_video_sources reads names and UUIDs afterwards
 * and drops the references on return. video_source_items works on those plain entries and makes no
 * enumeration of its own.
 */
#include "src/filter/properties/video_source_list.hpp"

#include <algorithm>

#include "platform/text.hpp"
#include "src/lib/c_string.hpp"
#include "src/lib/locale.hpp"
#include "src/lib/source_uuid.hpp"

namespace hushmark::obs {

bool collect_async_video_sources(void* param, obs_source_t* source) noexcept {
  auto* list = static_cast<SourceRefList*>(param);
  if (!list || !source) return true;
  constexpr std::uint32_t kWanted = OBS_SOURCE_VIDEO | OBS_SOURCE_ASYNC;
  // Both flags must be present; a source with only one of them is skipped.
  if ((obs_source_get_output_flags(source) & kWanted) != kWanted) return true;
  // Growing the vector can throw, and an exception leaving this noexcept callback would end the
  // process.
  try {
    SourceRef ref(obs_source_get_ref(source));
    if (ref) list->refs.push_back(std::move(ref));
  } catch (...) {
    // The reference, if taken, was released with `ref`; the list says it is short.
    list->complete = false;
  }
  return true;
}

std::vector<SourceEntry> async_video_sources() {
  SourceRefList list;
  obs_enum_sources(collect_async_video_sources, &list);
  std::vector<SourceEntry> entries;
  entries.reserve(list.refs.size());
  for (const auto& ref : list.refs)
    entries.push_back(SourceEntry{text_from_obs(obs_source_get_name(ref.get())),
                                  platform::repair_utf8(source_uuid(ref.get()))});
  return entries;
}

std::vector<ListItem> video_source_items(const std::vector<SourceEntry>& sources,
                                         const std::optional<std::string>& parent_uuid,
                                         const std::string& configured) {
  std::vector<ListItem> items;
  // Room for the "none" row and a possible "missing" row besides the sources.
  items.reserve(sources.size() + 2);
  items.push_back(ListItem{locale_text("Video.None"), ""});
  for (const auto& source : sources) {
    // The empty check keeps a source without a UUID from being taken for a parent without one.
    const bool is_parent = parent_uuid && !parent_uuid->empty() && *parent_uuid == source.uuid;
    items.push_back(ListItem{
        is_parent ? locale_text_fmt("Video.ThisSource", {{"name", source.name}}) : source.name,
        source.uuid});
  }
  // An empty `configured` matches the "none" row, so it never adds a missing one. With sources A
  // and B and C configured, the rows are none, A, B, missing (value C).
  const bool listed = std::any_of(items.begin(), items.end(),
                                  [&](const ListItem& item) { return item.value == configured; });
  if (!listed) items.push_back(ListItem{locale_text("Video.Missing"), configured});
  return items;
}

bool video_source_list_shown(const std::vector<SourceEntry>& sources,
                             const std::string& configured) {
  // A configured UUID alone keeps the list visible, so a choice whose source is gone can still be
  // changed.
  return !sources.empty() || !configured.empty();
}

}  // namespace hushmark::obs
