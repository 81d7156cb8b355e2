#include "client/session/stream/raise_hold.hpp"

#include <algorithm>
#include <limits>

namespace hushmark::client {

void raise_hold(HoldPosition& hold, std::uint64_t frame) noexcept {
  const auto current = static_cast<std::uint64_t>(hold.load());
  // The cell cannot hold more than its largest signed value; such a frame is never reached.
  const std::uint64_t target =
      std::min(frame, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  if (target > current) hold.store(static_cast<std::int64_t>(target));
}

}  // namespace hushmark::client
