/*
 * Formats a delay to one decimal: 2340 ms gives 2.3, joined directly to the unit text.
 */
#include "src/filter/properties/delay_text.hpp"

#include <fmt/format.h>

#include "src/lib/locale.hpp"

namespace hushmark::obs {

std::string delay_text(std::chrono::nanoseconds delay) {
  return fmt::format("{:.1f}", std::chrono::duration<double>(delay).count()) +
         locale_text("Unit.Seconds");
}

}  // namespace hushmark::obs
