#pragma once
// The delay as the guide and the video-source tooltip quote it: "2.5" and the seconds unit.

#include <chrono>
#include <string>

namespace hushmark::obs {

// Exactly one digit after the decimal point, then the Unit.Seconds text.
std::string delay_text(std::chrono::nanoseconds delay);

}  // namespace hushmark::obs
