#pragma once
// A context whose run time has been shut down is kept for the rest of the test process, as the
// module keeps its own: what its service client holds of the run time (executors, strands)
// went with the run time, so the client must never be destroyed afterwards.

#include <mutex>
#include <utility>
#include <vector>

#include "src/plugin/plugin_context.hpp"

namespace hushmark::obs {

inline void keep_for_the_process(PluginContext context) {
  static std::mutex* const mutex = new std::mutex();
  static auto* const kept = new std::vector<PluginContext>();
  std::lock_guard lock(*mutex);
  kept->push_back(std::move(context));
}

}  // namespace hushmark::obs
