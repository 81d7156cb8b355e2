// Placeholder until the properties view joins: an empty property list, so that the module
// registers its callback and builds.
#include "src/filter/properties/filter_get_properties.hpp"

namespace hushmark::obs {

obs_properties_t* filter_get_properties(void*) noexcept {
  return obs_properties_create();
}

}  // namespace hushmark::obs
