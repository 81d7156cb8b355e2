/*
 * Creates filters of the module under test and rebuilds the log lines their sessions are expected
 * to write. The number given to a filter at creation is what ties it to its lines.
 */
#include "tests/obs/module_filter.hpp"

#include <atomic>

#include <fmt/format.h>

#include "tests/obs/module_log.hpp"

namespace hushmark::testing {
namespace {

std::atomic<std::uint64_t> g_sessions{0};

}  // namespace

ModuleFilter add_hushmark_filter(obs_source_t* source, obs_data_t* settings, const char* name) {
  ModuleFilter made;
  made.filter.reset(obs_source_create("hushmark_filter", name, settings, nullptr));
  // A filter without instance data keeps session 0 and uses up no number. fetch_add returns the
  // old count, so the first real instance gets 1.
  if (made.filter && obs_obj_get_data(made.filter.get()) != nullptr) {
    made.session = g_sessions.fetch_add(1) + 1;
    if (source != nullptr) obs_source_filter_add(source, made.filter.get());
  }
  return made;
}

std::string status_line(const ModuleFilter& filter, std::string_view status) {
  return hushmark_line(fmt::format("session {}: {}", filter.session, status));
}

std::string live_line(const ModuleFilter& filter) {
  return hushmark_line(fmt::format("session {} live: tier pro, 3600s left", filter.session));
}

std::string stopped_line(const ModuleFilter& filter) {
  return hushmark_line(fmt::format("session {} stopped", filter.session));
}

}  // namespace hushmark::testing
