// The curl driver's decisions, from tables.

#include "client/api/transfer_rules.hpp"

#include <gtest/gtest.h>

namespace hushmark::client {
namespace {

// libcurl may send a request again by itself when a reused connection turns out to be dead. On a
// new connection that repeat does not arise, which matters for a POST because running it twice can
// change things twice.
TEST(TransferRules, OnlyRequestsThatReadShareAConnection) {
  EXPECT_FALSE(needs_fresh_connection(HttpRequest::Method::Get));
  EXPECT_TRUE(needs_fresh_connection(HttpRequest::Method::Post));
}

// `sent` counts the sends already made for one request, and `answered` tells whether an answer to
// them has arrived. The first send is free; each further one needs an answer, so a redirect may go
// on but a silent failure is not repeated.
struct SendCase {
  const char* name;
  std::size_t sent;
  bool answered;
  bool allowed;
};

class MaySendTest : public ::testing::TestWithParam<SendCase> {};

TEST_P(MaySendTest, Decides) {
  EXPECT_EQ(may_send(GetParam().sent, GetParam().answered), GetParam().allowed);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SendCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const SendCase& c, std::ostream* os) {
  *os << c.name;
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(TransferRules, MaySendTest,
                         ::testing::Values(SendCase{"FirstSend", 0, false, true},
                                           SendCase{"AgainAfterNoAnswer", 1, false, false},
                                           SendCase{"RedirectAfterAnAnswer", 1, true, true},
                                           SendCase{"AgainAfterARedirectGotNoAnswer", 2, false,
                                                    false},
                                           SendCase{"SecondRedirect", 2, true, true}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// One response head: its status, whether it carries a Location header, and whether the transfer
// should end there without its body.
struct HeadCase {
  const char* name;
  long status;
  bool has_location;
  bool stops;
};

class StopsAfterHeadTest : public ::testing::TestWithParam<HeadCase> {};

// Location matters only for a redirect: 302 with it goes on, 302 without it stops, and 404 stops
// even with it. Statuses from 200 to 299 go on to the body, and 0, no status yet, must not stop
// anything.
TEST_P(StopsAfterHeadTest, Decides) {
  EXPECT_EQ(stops_after_head(GetParam().status, GetParam().has_location), GetParam().stops);
}

void PrintTo(const HeadCase& c, std::ostream* os) {
  *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(TransferRules, StopsAfterHeadTest,
                         ::testing::Values(HeadCase{"NoStatus", 0, false, false},
                                           HeadCase{"Ok", 200, false, false},
                                           HeadCase{"NoContent", 204, false, false},
                                           HeadCase{"LastSuccess", 299, false, false},
                                           HeadCase{"FollowedRedirect", 302, true, false},
                                           HeadCase{"RedirectWithoutLocation", 302, false, true},
                                           HeadCase{"NotModified", 304, false, true},
                                           HeadCase{"Unauthorized", 401, false, true},
                                           HeadCase{"ClientErrorWithLocation", 404, true, true},
                                           HeadCase{"TooManyRequests", 429, false, true},
                                           HeadCase{"ServerError", 500, false, true},
                                           HeadCase{"UnknownServerError", 599, false, true}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace hushmark::client
