// The module's entry points under the C names OBS looks up; the only symbols the module exports.

#include <cstdint>

#include <obs-module.h>

#include "src/lib/locale.hpp"
#include "src/lib/module_entry.hpp"

using namespace hushmark::obs;

MODULE_EXPORT void obs_module_set_pointer(obs_module_t* module) {
  set_module_pointer(module);
}

MODULE_EXPORT obs_module_t* obs_current_module(void) {
  return module_pointer();
}

MODULE_EXPORT uint32_t obs_module_ver(void) {
  return kModuleApiVersion;
}

MODULE_EXPORT const char* obs_module_name(void) {
  return kModuleName;
}

MODULE_EXPORT const char* obs_module_author(void) {
  return kModuleName;
}

MODULE_EXPORT const char* obs_module_description(void) {
  return locale_text_ref("Module.Description");
}

MODULE_EXPORT bool obs_module_get_string(const char* val, const char** out) {
  return module_get_string(val, out);
}

MODULE_EXPORT bool obs_module_load(void) {
  return module_load();
}

MODULE_EXPORT void obs_module_unload(void) {
  module_unload();
}

MODULE_EXPORT void obs_module_set_locale(const char* locale) {
  module_set_locale(locale);
}

MODULE_EXPORT void obs_module_free_locale(void) {
  module_free_locale();
}
