#pragma once
// What the module's exported entry points do, behind their C names (module_exports.cpp): load,
// unload, the locale, the module pointer.

#include <chrono>
#include <cstdint>

#include <obs-module.h>

namespace hushmark::obs {

// libobs API 30.0.0: the major version in the top byte.
inline constexpr std::uint32_t kModuleApiVersion = 0x1e000000;
inline constexpr const char* kModuleName = "Hushmark";
// How long unloading waits for the run time's threads.
inline constexpr std::chrono::milliseconds kUnloadLimit{2000};

void set_module_pointer(obs_module_t* module) noexcept;
obs_module_t* module_pointer() noexcept;

// Installs the logger, connects OBS's "source_load" once, registers the filter, logs the
// version. Runs under guarded_call: false after an internal failure.
bool module_load() noexcept;
// Disconnects "source_load" and shuts the run time down within kUnloadLimit.
void module_unload() noexcept;
void module_set_locale(const char* locale) noexcept;
void module_free_locale() noexcept;
bool module_get_string(const char* key, const char** out) noexcept;

}  // namespace hushmark::obs
