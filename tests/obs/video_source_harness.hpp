#pragma once
// Asynchronous video sources and OBS's own delay filter for the video-sync tests.

#include <cstdint>
#include <string>
#include <vector>

#include <obs.h>

#include "src/lib/source_ref.hpp"

namespace hushmark::testing {

// Opens and initialises OBS's filters module (the home of async_delay_filter) once per process.
void load_obs_filters();

// A public input of a test type with asynchronous video, as a camera or a media file is.
obs::SourceRef create_async_video_source(const char* name);

// What a test checks of one filter of a source, in OBS's filter order.
struct FilterSnapshot {
  std::string kind{};  // unversioned id
  std::string name{};
  std::int64_t delay_ms = 0;
  bool delay_is_user_value = false;
  std::string owner{};
  bool enabled = true;
};
std::vector<FilterSnapshot> filters_of(obs_source_t* source);

// The filters of source that carry a non-empty owner mark.
std::vector<FilterSnapshot> marked_filters_of(obs_source_t* source);

// A delay filter of OBS's kind as a user or an earlier run would have left it on a source.
struct DelayFilterSetup {
  const char* name = "Delay";
  std::int64_t delay_ms = 0;
  bool delay_as_default = false;  // only a default value, as if it had never been written
  const char* owner = nullptr;    // the owner mark; none when null
  bool enabled = true;
};
void add_delay_filter(obs_source_t* source, const DelayFilterSetup& setup);

// Waits until the sources released so far have been destroyed by libobs's destruction thread.
void wait_for_destruction();

}  // namespace hushmark::testing
