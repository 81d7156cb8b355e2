#pragma once
// Raising the shared hold to a newly confirmed frame.

#include <cstdint>

#include "client/session/audio_types.hpp"

namespace hushmark::client {

// Moves the hold up to `frame`, never down. The cell is compared as unsigned, so a hold of
// none (-1, the largest unsigned value) stays none. Only the session writes the cell, so a
// load and a store suffice.
void raise_hold(HoldPosition& hold, std::uint64_t frame) noexcept;

}  // namespace hushmark::client
