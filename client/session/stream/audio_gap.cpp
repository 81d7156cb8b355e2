/*
 * Gives the text that the header's fmt formatter prints for a gap.
 */
#include "client/session/stream/audio_gap.hpp"

namespace hushmark::client {

std::string to_string(const AudioGap& gap) {
  return fmt::format("audio gap of {} samples", gap.missing);
}

}  // namespace hushmark::client
