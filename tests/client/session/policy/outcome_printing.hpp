/*
 * Prints a SessionOutcome as its alternative's name and payload, so a failed gtest comparison
 * shows text such as "ReconnectNow" instead of raw bytes.
 */
#pragma once
// Readable test failures for the session's outcomes.

#include <chrono>
#include <ostream>
#include <type_traits>
#include <variant>

#include "client/session/policy/session_outcome.hpp"

namespace hushmark::client {

// gtest finds this by argument-dependent lookup, so it has to stay in SessionOutcome's own
// namespace.
inline void PrintTo(const SessionOutcome& outcome, std::ostream* os) {
  std::visit(
      [os](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // An alternative without a branch of its own here prints as "Stop".
        if constexpr (std::is_same_v<V, SessionOutcome::EnterStatus>)
          *os << "EnterStatus(" << to_string(v.status) << ")";
        else if constexpr (std::is_same_v<V, SessionOutcome::ReconnectNow>)
          *os << "ReconnectNow";
        else if constexpr (std::is_same_v<V, SessionOutcome::Retry>)
          *os << "Retry(" << v.after.count() << "ns, " << to_string(v.reason) << ")";
        else if constexpr (std::is_same_v<V, SessionOutcome::Halt>)
          *os << "Halt(" << to_string(v.reason) << ")";
        else
          *os << "Stop";
      },
      outcome.value);
}

}  // namespace hushmark::client
