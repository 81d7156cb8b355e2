#pragma once
// A "hushmark_filter" of the loaded module on a source, numbered as the module numbers its
// sessions, and the log lines that session writes.

#include <cstdint>
#include <string>
#include <string_view>

#include <obs.h>

#include "src/lib/source_ref.hpp"

namespace hushmark::testing {

struct ModuleFilter {
  obs::SourceRef filter;
  std::uint64_t session = 0;  // the module's session number; 0 when no instance was made
};

// A filter created from settings (null: none) and added to source (null: to none). The module
// must be loaded; the sessions are counted from the first filter this process made, as the
// module counts them.
ModuleFilter add_hushmark_filter(obs_source_t* source, obs_data_t* settings = nullptr,
                                 const char* name = "Hushmark");

// The session's status line, and its lines on going live (with the loopback service's pro
// plan) and on stopping.
std::string status_line(const ModuleFilter& filter, std::string_view status);
std::string live_line(const ModuleFilter& filter);
std::string stopped_line(const ModuleFilter& filter);

}  // namespace hushmark::testing
