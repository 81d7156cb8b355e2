/*
 * Sets up the sources and delay filters that the video sync tests start from, and reads back what
 * a source carries afterwards. The filters module has to be loaded before add_delay_filter can
 * create a filter of OBS's kind. Snapshots copy names, settings and state out of libobs, so they
 * stay valid after the filters are gone.
 */
#include "tests/obs/video_source_harness.hpp"

#include <stdexcept>

#include "src/filter/video_sync/delay_filter_plan.hpp"
#include "tests/obs/obs_host.hpp"
#include "tests/obs/test_inputs.hpp"

namespace hushmark::testing {
namespace {

constexpr const char* kAsyncVideoId = "hushmark_test_async_video";

// OBS may hand back null for a name or id, from which a std::string must not be built.
std::string text(const char* value) {
  return value == nullptr ? std::string() : std::string(value);
}

void register_async_video_type() {
  static const bool registered = [] {
    register_test_input(kAsyncVideoId, OBS_SOURCE_ASYNC_VIDEO, "Test camera");
    return true;
  }();
  (void)registered;
}

}  // namespace

void load_obs_filters() {
  static const bool loaded = [] {
    ObsHost::get();
    obs_module_t* module = nullptr;
    const int opened =
        obs_open_module(&module, HUSHMARK_OBS_FILTERS_MODULE, HUSHMARK_OBS_FILTERS_DATA);
    // Opening only maps the module; obs_init_module registers its types. A throw leaves the static
    // unset, so the next call tries again.
    if (opened != MODULE_SUCCESS || module == nullptr || !obs_init_module(module))
      throw std::runtime_error("could not load OBS's filters module");
    return true;
  }();
  (void)loaded;
}

obs::SourceRef create_async_video_source(const char* name) {
  ObsHost::get();
  register_async_video_type();
  obs::SourceRef source(obs_source_create(kAsyncVideoId, name, nullptr, nullptr));
  if (!source) throw std::runtime_error("could not create a test video source");
  return source;
}

std::vector<FilterSnapshot> filters_of(obs_source_t* source) {
  std::vector<FilterSnapshot> out;
  obs_source_enum_filters(
      source,
      [](obs_source_t*, obs_source_t* filter, void* param) {
        FilterSnapshot snapshot;
        snapshot.kind = text(obs_source_get_unversioned_id(filter));
        snapshot.name = text(obs_source_get_name(filter));
        snapshot.enabled = obs_source_enabled(filter);
        // The getter adds a reference, which DataRef gives back.
        obs::DataRef settings(obs_source_get_settings(filter));
        if (settings) {
          snapshot.delay_ms = obs_data_get_int(settings.get(), obs::kDelayMsKey);
          // obs_data_get_int gives a default as well as a written value; this tells them apart.
          snapshot.delay_is_user_value = obs_data_has_user_value(settings.get(), obs::kDelayMsKey);
          snapshot.owner = text(obs_data_get_string(settings.get(), obs::kOwnerKey));
        }
        static_cast<std::vector<FilterSnapshot>*>(param)->push_back(std::move(snapshot));
      },
      &out);
  return out;
}

std::vector<FilterSnapshot> marked_filters_of(obs_source_t* source) {
  std::vector<FilterSnapshot> out;
  for (FilterSnapshot& filter : filters_of(source))
    if (!filter.owner.empty()) out.push_back(std::move(filter));
  return out;
}

void add_delay_filter(obs_source_t* source, const DelayFilterSetup& setup) {
  obs::DataRef settings(obs_data_create());
  if (setup.delay_as_default)
    obs_data_set_default_int(settings.get(), obs::kDelayMsKey, setup.delay_ms);
  else
    obs_data_set_int(settings.get(), obs::kDelayMsKey, setup.delay_ms);
  if (setup.owner != nullptr) obs_data_set_string(settings.get(), obs::kOwnerKey, setup.owner);
  obs::SourceRef filter(
      obs_source_create(obs::kDelayFilterKind, setup.name, settings.get(), nullptr));
  if (!filter) throw std::runtime_error("could not create a delay filter");
  obs_source_set_enabled(filter.get(), setup.enabled);
  // The source takes its own reference, so the filter outlives the one dropped here.
  obs_source_filter_add(source, filter.get());
}

// A destruction can itself release further sources, whose own destruction is queued behind this
// task; those need a second call.
void wait_for_destruction() {
  // A task queued behind the pending destructions, and waited for.
  obs_queue_task(
      OBS_TASK_DESTROY, [](void*) {}, nullptr, true);
}

}  // namespace hushmark::testing
