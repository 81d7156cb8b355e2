#pragma once
// The body of a session's task: attempts, the outcome of each published and followed by its
// wait, until the session is stopped.

#include <boost/asio/awaitable.hpp>

#include "client/session/session.hpp"

namespace hushmark::client {

// Owns the session; returns when it ends, after logging "session {n} stopped" once. Must run
// on a strand: the task's races and the operations it starts meet there.
asio::awaitable<void> run_session(Session session);

}  // namespace hushmark::client
