/*
 * Runs settings_mismatches over a table of JSON texts and compares the lines it returns with those
 * the row expects. Both texts are parsed in the test body, so a row is two strings and the lines
 * they should give. An empty list of lines stands for a match.
 */
#include "tests/obs_studio/settings_match.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

namespace hushmark::obs_studio {
namespace {

namespace json = boost::json;

struct Case {
  const char* name;
  const char* actual;
  const char* expected;
  // The lines are compared as whole texts, so the number format counts too: Boost.JSON writes the
  // double 2.5 as 2.5E0 and 4.0 as 4E0, but the integer 4 as 4.
  std::vector<std::string> mismatches;
};

class SettingsMatch : public testing::TestWithParam<Case> {};

TEST_P(SettingsMatch, ReportsEachDifference) {
  const Case& c = GetParam();
  // ElementsAreArray respects order: with b ahead of a in the expected object, the line for b has
  // to come first, whatever the order in the actual object.
  EXPECT_THAT(
      settings_mismatches(json::parse(c.actual).as_object(), json::parse(c.expected).as_object()),
      testing::ElementsAreArray(c.mismatches));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsMatch,
    testing::Values(
        Case{"Equal",
             R"({"delay_secs":2.5,"censor_mode":"beep"})",
             R"({"censor_mode":"beep","delay_secs":2.5})",
             {}},
        Case{"OthersIgnored", R"({"delay_secs":2.5,"extra":1})", R"({"delay_secs":2.5})", {}},
        Case{"NumbersByValue", R"({"delay_secs":4})", R"({"delay_secs":4.0})", {}},
        Case{"DifferentNumber",
             R"({"delay_secs":2.5})",
             R"({"delay_secs":4.0})",
             {"delay_secs: 2.5E0, expected 4E0"}},
        Case{"NumberIsNotText",
             R"({"delay_secs":"4"})",
             R"({"delay_secs":4})",
             {"delay_secs: \"4\", expected 4"}},
        Case{"Missing", R"({})", R"({"language":"ru"})", {"language: absent, expected \"ru\""}},
        Case{"AbsentWanted",
             R"({"email":"a@b"})",
             R"({"email":null})",
             {"email: \"a@b\", expected absent"}},
        Case{"AbsentHolds", R"({})", R"({"email":null})", {}},
        Case{"NestedByValue",
             R"({"custom_words":[{"value":"x"}]})",
             R"({"custom_words":[{"value":"y"}]})",
             {"custom_words: [{\"value\":\"x\"}], expected [{\"value\":\"y\"}]"}},
        Case{"SeveralInExpectedOrder",
             R"({"a":1,"b":2})",
             R"({"b":3,"a":4})",
             {"b: 2, expected 3", "a: 1, expected 4"}}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace hushmark::obs_studio
