#pragma once
// The built module loaded into this process's headless libobs by path, with the repository's
// data folder, as OBS loads a plug-in: obs_open_module, then obs_init_module.

#include <expected>
#include <string>

#include <obs.h>

namespace hushmark::testing {

// Once per process; later calls give the module loaded first. libobs must be started
// (ObsHost::get()) before.
std::expected<obs_module_t*, std::string> load_module(const std::string& module_path,
                                                      const std::string& data_dir);

}  // namespace hushmark::testing
