/*
 * Publishes a status change in a fixed order, store before refresh, so that properties rebuilt by
 * the host read the new status.
 */
#include "client/session/set_status.hpp"

#include <utility>

#include "client/core/log.hpp"
#include "client/session/session_log.hpp"

namespace hushmark::client {

void set_status(Session& session, SessionStatus status) {
  if (!session.status->set(std::move(status))) return;
  // The argument has been moved from, so the text comes from the cell.
  log_info(kSessionLogTarget, "session {}: {}", session.number, session.status->snapshot());
  if (session.host) session.host->refresh_properties();
}

}  // namespace hushmark::client
