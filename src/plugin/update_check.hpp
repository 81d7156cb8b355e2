#pragma once
// The once-per-run check for a newer published version of the module: wait, ask the site's
// update feed once, and keep a newer release in the UpdateSlot for the properties to show.
// Nothing is retried, nothing downloaded.

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "client/api/api.hpp"
#include "client/core/cancellation.hpp"
#include "src/plugin/update_slot.hpp"

namespace hushmark::obs {

namespace asio = boost::asio;

// OBS's own start-up goes first.
inline constexpr std::chrono::seconds kUpdateCheckDelay{5};

struct UpdateCheckOptions {
  std::chrono::steady_clock::duration first_wait = kUpdateCheckDelay;
  // Ends the check wherever it stands, silently, without touching the slot.
  client::CancellationToken cancel{};
};

// The whole task; spawn it detached on the run time (it moves onto a strand of the executor it
// is started on). Dropped with its run time, it leaves the slot as it was and logs nothing; an
// answer that comes later finds nothing to resume.
asio::awaitable<void> check_for_update(std::shared_ptr<client::Api> api, std::string feed_url,
                                       std::shared_ptr<UpdateSlot> slot,
                                       UpdateCheckOptions options = {});

}  // namespace hushmark::obs
