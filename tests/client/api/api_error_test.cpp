// Status texts from the table of reason phrases, and the one display form of every ApiError.

#include "client/api/api_error.hpp"

#include <gtest/gtest.h>

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;

struct StatusTextCase {
  // Used as the last part of the test's name, so it has to be unique in the suite and made of
  // letters, digits or underscores.
  const char* name;
  long code;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter instead
// of its raw bytes.
void PrintTo(const StatusTextCase& c, std::ostream* os) {
  *os << c.name;
}

class StatusTextTest : public ::testing::TestWithParam<StatusTextCase> {};

TEST_P(StatusTextTest, CodeAndPhrase) {
  EXPECT_EQ(status_text(GetParam().code), GetParam().text);
}

// Codes without a phrase keep their number: this covers both edges (99 below 100, 599 above 511),
// holes inside the range (306, 419), and zero and negative values.
INSTANTIATE_TEST_SUITE_P(
    ApiError, StatusTextTest,
    ::testing::Values(StatusTextCase{"FirstOfTheTable", 100, "100 Continue"},
                      StatusTextCase{"LastOfTheTable", 511, "511 Network Authentication Required"},
                      StatusTextCase{"Ok", 200, "200 OK"},
                      StatusTextCase{"Teapot", 418, "418 I'm a teapot"},
                      StatusTextCase{"TooManyRequests", 429, "429 Too Many Requests"},
                      StatusTextCase{"ServiceUnavailable", 503, "503 Service Unavailable"},
                      StatusTextCase{"GapBetweenPhrases", 306, "306 <unknown status code>"},
                      StatusTextCase{"GapAfterTeapot", 419, "419 <unknown status code>"},
                      StatusTextCase{"PastTheTable", 599, "599 <unknown status code>"},
                      StatusTextCase{"BeforeTheTable", 99, "99 <unknown status code>"},
                      StatusTextCase{"Zero", 0, "0 <unknown status code>"},
                      StatusTextCase{"Negative", -1, "-1 <unknown status code>"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(ApiErrorText, FormatterWritesWhatToStringWrites) {
  for (const ApiError& e :
       {ApiError::session_invalid(), ApiError::blocked(), ApiError::too_many_requests(1500ms),
        ApiError::service_unavailable("Could not connect"), ApiError::unexpected_response("x")}) {
    EXPECT_EQ(fmt::format("{}", e), to_string(e));
    // Width and alignment apply to the finished text as a whole: shorter texts are padded on the
    // left to 60 characters, as a plain string would be.
    EXPECT_EQ(fmt::format("[{:>60}]", e), fmt::format("[{:>60}]", to_string(e)));
  }
  // The fraction survives: 1500 ms is written as 1.5s, not cut to 1s.
  EXPECT_EQ(to_string(ApiError::too_many_requests(1500ms)), "too many requests, retry in 1.5s");
  EXPECT_EQ(fmt::format("{}", ApiError::service_unavailable("Could not connect")),
            "service unavailable: Could not connect");
}

}  // namespace
}  // namespace hushmark::client
