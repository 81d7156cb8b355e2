#pragma once
// Sources named by UUID, the way the filter's settings name its video source. libobs 30 gives
// every source a UUID of its own; with an older libobs the module keeps one in the source's
// private settings (saved with the scene collection, so it survives a reload). This file is the
// only place that depends on the libobs version.

#include <string>

#include <obs.h>

#include "src/lib/source_ref.hpp"

namespace hushmark::obs {

// The source's UUID; empty for no source. With an older libobs a source gets its UUID the first
// time it is asked for.
std::string source_uuid(obs_source_t* source);

// A strong reference to the source with that UUID, or none (also for a null or empty UUID).
SourceRef source_by_uuid(const char* uuid);

}  // namespace hushmark::obs
