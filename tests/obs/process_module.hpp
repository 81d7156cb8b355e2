#pragma once
// The built module of a test program whose tests share one module and one loopback account for
// the whole process: the account (signed in from its session file, a pro plan) is started and
// the environment pointed at it before the module is opened, and both live until the process
// ends. The program is built with HUSHMARK_MODULE_PATH and HUSHMARK_DATA_DIR.

#include <obs.h>

#include "tests/obs/loopback_account.hpp"

namespace hushmark::testing {

// Started, with its environment exported and its session stored, on first use; throws when it
// cannot start.
LoopbackAccount& process_account();

// The module, opened and initialised on first use (after libobs and the account); throws when
// OBS refuses it.
obs_module_t* hushmark_module();

// An export of the module; null when it has none of that name.
void* module_symbol(const char* name);

}  // namespace hushmark::testing
