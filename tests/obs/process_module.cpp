#include "tests/obs/process_module.hpp"

#include <stdexcept>
#include <string>

#include <util/platform.h>

#include "tests/obs/module_host.hpp"
#include "tests/obs/obs_host.hpp"

namespace hushmark::testing {

LoopbackAccount& process_account() {
  // Never destroyed: the module's run time may talk to it until libobs shuts down, after the
  // last test.
  static LoopbackAccount* const account = [] {
    auto started = LoopbackAccount::start();
    if (!started) throw std::runtime_error("loopback account: " + started.error());
    (*started)->export_environment();
    if (auto stored = (*started)->store_session(); !stored)
      throw std::runtime_error(stored.error());
    return started->release();
  }();
  return *account;
}

obs_module_t* hushmark_module() {
  ObsHost::get();
  process_account();
  auto loaded = load_module(HUSHMARK_MODULE_PATH, HUSHMARK_DATA_DIR);
  if (!loaded) throw std::runtime_error(loaded.error());
  return *loaded;
}

void* module_symbol(const char* name) {
  return os_dlsym(obs_get_module_lib(hushmark_module()), name);
}

}  // namespace hushmark::testing
