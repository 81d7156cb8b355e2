#pragma once
// Whether a halted session may try again: another account drops the halt; the same account
// asks for its quota, at most every few seconds unless the user asked.

#include <boost/asio/awaitable.hpp>

#include "client/session/session.hpp"

namespace hushmark::client {

enum class HaltRecheck { GoOn, StayHalted, Stop };

// The session must hold a halt record; GoOn has dropped it. On the session's strand.
asio::awaitable<HaltRecheck> recheck_halt(Session& session);

}  // namespace hushmark::client
