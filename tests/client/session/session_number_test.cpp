// Session numbers start at 1 in a process. The only test of its executable, so that no other
// session was made before it.

#include <gtest/gtest.h>

#include "tests/client/session/session_fixture.hpp"

namespace hushmark::client::test {
namespace {

TEST_F(SessionTest, TheFirstSessionOfAProcessIsOneAndTheNextTwoAfterItEnded) {
  {
    auto [session, handle] = make_session();
    EXPECT_EQ(session.number, 1u);
  }
  auto [session, handle] = make_session();
  EXPECT_EQ(session.number, 2u);
}

}  // namespace
}  // namespace hushmark::client::test
