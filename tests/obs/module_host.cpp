/*
 * Opens and initialises the module under a lock and keeps the pointer, so later callers get that
 * same module whatever paths they pass.
 */
#include "tests/obs/module_host.hpp"

#include <mutex>

namespace hushmark::testing {

std::expected<obs_module_t*, std::string> load_module(const std::string& module_path,
                                                      const std::string& data_dir) {
  static std::mutex mutex;
  static obs_module_t* loaded = nullptr;
  std::lock_guard lock(mutex);
  if (loaded != nullptr) return loaded;
  obs_module_t* module = nullptr;
  const int opened = obs_open_module(&module, module_path.c_str(), data_dir.c_str());
  if (opened != MODULE_SUCCESS || module == nullptr)
    return std::unexpected("obs_open_module(" + module_path +
                           ") failed: " + std::to_string(opened));
  if (!obs_init_module(module)) return std::unexpected("obs_init_module refused " + module_path);
  // Set only once both steps have succeeded: a failed call caches nothing, and the next one starts
  // again from obs_open_module.
  loaded = module;
  return loaded;
}

}  // namespace hushmark::testing
