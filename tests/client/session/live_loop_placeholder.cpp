// Stands in for the live loop in this executable until the loop itself is built; none of the
// tests here lets a connection be accepted, so reaching it is a failure.

#include <gtest/gtest.h>

#include "client/session/run_live_connection.hpp"

namespace hushmark::client {

asio::awaitable<SessionOutcome> run_live_connection(Session&, LiveConnection, Plan, bool,
                                                    SessionConfig) {
  ADD_FAILURE() << "a connection was accepted, but the live loop is not built yet";
  co_return SessionOutcome{SessionOutcome::Stop{}};
}

}  // namespace hushmark::client
