/* The smallest loadable module: it gives the tests a module whose data folder is the
 * repository's data/, so that locale files are read by libobs itself. */
#include <obs-module.h>

OBS_DECLARE_MODULE()

bool obs_module_load(void) {
  return true;
}
