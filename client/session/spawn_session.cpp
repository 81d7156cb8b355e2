/*
 * Splits a new session into its two ends: the session moves into a coroutine on a strand of its
 * own, while the handle goes back to the caller as the means to steer and end it.
 */
#include "client/session/spawn_session.hpp"

#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include "client/session/new_session.hpp"
#include "client/session/run_session.hpp"

namespace hushmark::client {

SessionHandle spawn_session(asio::any_io_executor executor, SharedPluginShared shared,
                            SessionChannels channels, const SessionConfig& config,
                            std::shared_ptr<SourceHost> host, SessionTimings timings) {
  auto [session, handle] = new_session(std::move(shared), std::move(channels), config,
                                       std::move(host), std::move(timings));
  asio::co_spawn(asio::make_strand(std::move(executor)), run_session(std::move(session)),
                 asio::detached);
  // A structured binding is not moved implicitly on return, and the handle cannot be copied.
  return std::move(handle);
}

}  // namespace hushmark::client
