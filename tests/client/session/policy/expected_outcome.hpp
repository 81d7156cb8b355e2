#pragma once
// What a table of policy cases expects: no outcome, exactly one outcome, or a back-off with a
// reason, whose delay is random and so checked against the range of the step it took.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "client/session/policy/backoff.hpp"
#include "client/session/policy/session_outcome.hpp"
#include "tests/client/session/policy/outcome_printing.hpp"

namespace hushmark::client::test {

struct ExpectedOutcome {
  enum class Kind { None, Exactly, BacksOff } kind = Kind::None;
  SessionOutcome outcome;
  Problem problem = Problem::Offline;
};

inline ExpectedOutcome no_outcome() {
  return {};
}
inline ExpectedOutcome exactly(SessionOutcome outcome) {
  return {ExpectedOutcome::Kind::Exactly, std::move(outcome), {}};
}
inline ExpectedOutcome backs_off(Problem problem) {
  return {ExpectedOutcome::Kind::BacksOff, {}, problem};
}

// `attempts_after` is the counter as the decision left it, which for a back-off names the
// step whose range the delay must lie in.
inline void expect_outcome(const std::optional<SessionOutcome>& got,
                           const ExpectedOutcome& expected, std::uint32_t attempts_after) {
  using Kind = ExpectedOutcome::Kind;
  switch (expected.kind) {
    case Kind::None:
      EXPECT_EQ(got, std::nullopt) << ::testing::PrintToString(got);
      return;
    case Kind::Exactly:
      EXPECT_EQ(got, expected.outcome) << ::testing::PrintToString(got);
      return;
    case Kind::BacksOff: {
      ASSERT_TRUE(got.has_value());
      const auto* retry = std::get_if<SessionOutcome::Retry>(&got->value);
      ASSERT_NE(retry, nullptr) << ::testing::PrintToString(*got);
      EXPECT_EQ(retry->reason, expected.problem) << ::testing::PrintToString(*got);
      EXPECT_GE(retry->after, jittered_backoff(attempts_after, 0.0));
      EXPECT_LE(retry->after, jittered_backoff(attempts_after, 1.0 - 0x1.0p-53));
      return;
    }
  }
}

}  // namespace hushmark::client::test
