// An account change while live: signed in goes on, anything else ends with SignedOut, and a
// vanished account cell ends the session.

#include <gtest/gtest.h>

#include "client/session/live_account_step.hpp"
#include "tests/client/session/live_test_support.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;

// Runs decide_account_change over a table of account states and compares the whole AccountStep it
// returns. A signed-in state, with or without a plan, yields no end, while signed out, loading and
// linking all yield the same signed_out end. The alive flag outranks the state: in the last row
// the account is still SignedIn, yet the step is false with a stop.
TEST(AccountChange, Table) {
  const LiveEnd signed_out = LiveEnd::outcome(
      SessionOutcome{SessionOutcome::EnterStatus{SessionStatus{SessionStatus::SignedOut{}}}});
  struct Case {
    const char* name;
    bool alive;
    AccountState state;
    AccountStep step;
  };
  for (const Case& c : {
           Case{"SignedIn", true, AccountState::SignedIn{"a@b.c", Plan{"pro", 60s}},
                AccountStep{true, std::nullopt}},
           Case{"SignedInWithoutPlan", true, AccountState::SignedIn{"a@b.c", std::nullopt},
                AccountStep{true, std::nullopt}},
           Case{"SignedOut", true, AccountState::SignedOut{}, AccountStep{true, signed_out}},
           Case{"Loading", true, AccountState::Loading{}, AccountStep{true, signed_out}},
           Case{"Linking", true, AccountState::Linking{}, AccountStep{true, signed_out}},
           Case{"SenderGone", false, AccountState::SignedIn{"a@b.c", std::nullopt},
                AccountStep{false, LiveEnd::stop()}},
       }) {
    // The row's name is printed because a loop gives gtest no separate test per row.
    EXPECT_EQ(decide_account_change(c.alive, c.state), c.step) << c.name;
  }
}

}  // namespace
}  // namespace hushmark::client
