#include "src/filter/on_air_output.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "src/lib/guard.hpp"

namespace hushmark::obs {
namespace {

constexpr std::array<std::string_view, 5> kNotOnAir{
    "", "replay_buffer", "virtualcam_output", "aja_preview_output", "decklink_preview_output"};

}  // namespace

bool counts_as_on_air(std::string_view output_id) noexcept {
  return std::ranges::find(kNotOnAir, output_id) == kNotOnAir.end();
}

bool find_on_air_output(void* data, obs_output_t* output) noexcept {
  // The neutral result goes on with the enumeration.
  return guarded_call(
      [&] {
        auto* found = static_cast<bool*>(data);
        if (found == nullptr || output == nullptr) return true;
        if (!obs_output_active(output)) return true;
        const char* id = obs_output_get_id(output);
        if (id == nullptr) return true;
        // Compared byte for byte: the ids that count are ASCII.
        if (!counts_as_on_air(id)) return true;
        *found = true;
        return false;
      },
      true);
}

}  // namespace hushmark::obs
