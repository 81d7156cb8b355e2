// Unreadable server messages: each gives the reader's account with where reading stopped, and
// none of them gives an event or brings the reader down.

#include "client/connection/server_message.hpp"

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "client/connection/live_event.hpp"
#include "tests/support/capture_log.hpp"

namespace hushmark::client {
namespace {

// Feeds texts that ServerMessage::read must refuse and compares the whole account, wording and
// position together, so a change in either breaks a row. The same text then goes to
// map_server_message, which has to give std::nullopt. Two tests outside the table cover what rows
// cannot spell out well: nesting far beyond the reader's depth, and each shorter beginning of
// three valid messages. The accounts are exact strings, so rewording an error in the reader means
// editing the rows that quote it.
struct UnreadableCase {
  const char* name;
  // May hold bytes that are not valid UTF-8, as the \xff in the InvalidUtf8 row, which the reader
  // must refuse at that byte, column 18.
  std::string text;
  const char* account;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) {
  *os << c.name;
}

// The table's tests run under the suite name ServerMessage/UnreadableServerMessage, while the
// plain TESTs below run under UnreadableServerMessage alone; a test filter has to allow for both.
class UnreadableServerMessage : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableServerMessage, GivesItsAccountAndNoEvent) {
  const auto& c = GetParam();
  // Created before the first read, so the log check at the end covers the reader and the mapper: a
  // refused text must come back as an error or as no event, without a log record.
  testing::CaptureLog log;
  auto read = ServerMessage::read(c.text);
  // Ends the test if the text was read after all, because error() may be called only on a result
  // that holds an error.
  ASSERT_FALSE(read.has_value()) << c.text;
  EXPECT_EQ(to_string(read.error()), c.account);
  // The fmt formatter has to give the same text as to_string, so both are held to the one expected
  // account.
  EXPECT_EQ(fmt::format("{}", read.error()), c.account);
  // The mapper's result carries no account, so a caller that needs the cause has to use
  // ServerMessage::read.
  EXPECT_EQ(map_server_message(c.text), std::nullopt);
  EXPECT_TRUE(log.records().empty()) << "logged: " << log.messages().front();
}

// The column depends on what was found. A wrong string is reported at its closing quote, a wrong
// null, boolean, array or object at its first character, and a number at the character that ends
// it: in {"type":5} the 5 is at column 9 and the account says 10. A missing field is reported at
// the closing bracket, a repeated one at the closing quote of its second key. The limit on
// elements counts the tag for a message, hence 2 for progress, while a word has no tag and may
// have 4.
INSTANTIATE_TEST_SUITE_P(
    ServerMessage, UnreadableServerMessage,
    ::testing::Values(
        // Not JSON at all, or not the whole text.
        UnreadableCase{"Empty", "", "EOF while parsing a value at line 1 column 0"},
        UnreadableCase{"OnlyWhitespace", " \n ", "EOF while parsing a value at line 2 column 1"},
        UnreadableCase{"Word", "hello", "syntax error at line 1 column 1"},
        UnreadableCase{"Truncated", R"({"type":"progress","heard_sec":1)",
                       "EOF while parsing a value at line 1 column 32"},
        UnreadableCase{"TrailingComma", R"({"type":"progress","heard_sec":1,})",
                       "syntax error at line 1 column 34"},
        UnreadableCase{"InvalidUtf8", "{\"type\":\"progress\xff\",\"heard_sec\":1}",
                       "syntax error at line 1 column 18"},
        UnreadableCase{"TrailingCharacter", R"({"type":"progress","heard_sec":1} x)",
                       "trailing characters at line 1 column 35"},
        UnreadableCase{"SecondValue", R"({"type":"quota_exceeded"}{"type":"quota_exceeded"})",
                       "trailing characters at line 1 column 26"},
        // JSON, but neither an object nor an array.
        UnreadableCase{"String", R"("auth_ok")",
                       "invalid type: a string, expected an object or an array at line 1 column 9"},
        UnreadableCase{
            "Number", "5",
            "invalid type: an integer, expected an object or an array at line 1 column 1"},
        UnreadableCase{
            "True", "true",
            "invalid type: a boolean, expected an object or an array at line 1 column 1"},
        UnreadableCase{
            "False", "false",
            "invalid type: a boolean, expected an object or an array at line 1 column 1"},
        UnreadableCase{"Null", "null",
                       "invalid type: null, expected an object or an array at line 1 column 1"},
        // The tag.
        UnreadableCase{"EmptyObject", "{}", "missing field \"type\" at line 1 column 2"},
        UnreadableCase{"EmptyArray", "[]", "missing field \"type\" at line 1 column 2"},
        UnreadableCase{"TypeOnlyInsideANestedObject", R"({"x":{"type":"progress"}})",
                       "missing field \"type\" at line 1 column 25"},
        UnreadableCase{"TypeTwice", R"({"type":"progress","type":"progress","heard_sec":1})",
                       "duplicate field \"type\" at line 1 column 25"},
        UnreadableCase{"TypeNumber", R"({"type":5})",
                       "invalid type: an integer, expected a string at line 1 column 10"},
        UnreadableCase{"TypeNull", R"({"type":null})",
                       "invalid type: null, expected a string at line 1 column 9"},
        UnreadableCase{"ArrayTypeNotAString", R"([["progress"],1])",
                       "invalid type: an array, expected a string at line 1 column 2"},
        // The chosen variant's fields.
        UnreadableCase{"WordsMissing", R"({"type":"words"})",
                       "missing field \"words\" at line 1 column 16"},
        UnreadableCase{"WordsNotAnArray", R"({"type":"words","words":{}})",
                       "invalid type: an object, expected an array at line 1 column 25"},
        UnreadableCase{"WordsNull", R"({"type":"words","words":null})",
                       "invalid type: null, expected an array at line 1 column 25"},
        UnreadableCase{
            "WordNeitherObjectNorArray", R"({"type":"words","words":[3]})",
            "invalid type: an integer, expected an object or an array at line 1 column 27"},
        UnreadableCase{"WordWithoutEnd", R"({"type":"words","words":[{"start_sec":1}]})",
                       "missing field \"end_sec\" at line 1 column 40"},
        UnreadableCase{"WordWithoutStart", R"({"type":"words","words":[{"end_sec":1}]})",
                       "missing field \"start_sec\" at line 1 column 38"},
        UnreadableCase{"WordStartTwice",
                       R"({"type":"words","words":[{"start_sec":1,"start_sec":1,"end_sec":2}]})",
                       "duplicate field \"start_sec\" at line 1 column 51"},
        UnreadableCase{"WordTextNumber",
                       R"({"type":"words","words":[{"text":1,"start_sec":1,"end_sec":2}]})",
                       "invalid type: an integer, expected a string at line 1 column 35"},
        UnreadableCase{"WordTextNull",
                       R"({"type":"words","words":[{"text":null,"start_sec":1,"end_sec":2}]})",
                       "invalid type: null, expected a string at line 1 column 34"},
        UnreadableCase{"WordProfaneString",
                       R"({"type":"words","words":[{"start_sec":1,"end_sec":2,"profane":"yes"}]})",
                       "invalid type: a string, expected a boolean at line 1 column 67"},
        UnreadableCase{"WordArrayFormShort", R"(["words",[["a",1]]])",
                       "missing field \"end_sec\" at line 1 column 17"},
        UnreadableCase{"WordArrayFormSurplus", R"(["words",[["a",1,2,true,5]]])",
                       "invalid length, expected at most 4 elements at line 1 column 26"},
        UnreadableCase{
            "SecondWordBad",
            R"({"type":"words","words":[{"start_sec":1,"end_sec":2},{"start_sec":"1"}]})",
            "invalid type: a string, expected a number at line 1 column 69"},
        UnreadableCase{"HeardSecNull", R"({"type":"progress","heard_sec":null})",
                       "invalid type: null, expected a number at line 1 column 32"},
        UnreadableCase{"HeardSecString", R"({"type":"progress","heard_sec":"1"})",
                       "invalid type: a string, expected a number at line 1 column 34"},
        UnreadableCase{"HeardSecMissing", R"({"type":"progress"})",
                       "missing field \"heard_sec\" at line 1 column 19"},
        UnreadableCase{"HeardSecTwice", R"({"type":"progress","heard_sec":1,"heard_sec":2})",
                       "duplicate field \"heard_sec\" at line 1 column 44"},
        UnreadableCase{"TierNull", R"({"type":"auth_ok","tier":null})",
                       "invalid type: null, expected a string at line 1 column 26"},
        UnreadableCase{"ProgressFlagNumber", R"({"type":"auth_ok","progress":1})",
                       "invalid type: an integer, expected a boolean at line 1 column 31"},
        UnreadableCase{"RemainingSecondsString",
                       R"({"type":"quota_warning","remaining_seconds":"5"})",
                       "invalid type: a string, expected a number at line 1 column 47"},
        UnreadableCase{"CodeNumber", R"({"type":"auth_error","code":5})",
                       "invalid type: an integer, expected a string or null at line 1 column 30"},
        UnreadableCase{"MessageNull", R"({"type":"auth_error","message":null})",
                       "invalid type: null, expected a string at line 1 column 32"},
        UnreadableCase{"CodeTwice", R"({"type":"auth_error","code":null,"code":"x"})",
                       "duplicate field \"code\" at line 1 column 39"},
        // Arrays with more than the variant's fields.
        UnreadableCase{"ProgressArrayFormShort", R"(["progress"])",
                       "missing field \"heard_sec\" at line 1 column 12"},
        UnreadableCase{"ProgressArrayFormSurplus", R"(["progress",1,2])",
                       "invalid length, expected at most 2 elements at line 1 column 16"},
        UnreadableCase{"QuotaExceededArrayFormSurplus", R"(["quota_exceeded",1])",
                       "invalid length, expected at most 1 elements at line 1 column 20"},
        UnreadableCase{"UnknownArrayFormSurplus", R"(["hello",{}])",
                       "invalid length, expected at most 1 elements at line 1 column 10"},
        // A number the reader cannot hold as a 64-bit float.
        UnreadableCase{
            "HeardSecBeyondTheFloatRange", R"({"type":"progress","heard_sec":1e400})",
            "invalid type: a number out of range, expected a number at line 1 column 37"},
        UnreadableCase{
            "StartBeyondTheFloatRange", R"(["words",[["a",-1e309,1]]])",
            "invalid type: a number out of range, expected a number at line 1 column 22"},
        UnreadableCase{
            "RemainingBeyondTheFloatRange", R"({"type":"auth_ok","remaining_seconds":1e999})",
            "invalid type: a number out of range, expected a number at line 1 column 44"},
        // Where reading stopped, on a later line.
        UnreadableCase{"PositionOnLineThree",
                       "{\n  \"type\": \"progress\",\n  \"heard_sec\": \"1\"\n}",
                       "invalid type: a string, expected a number at line 3 column 18"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The brackets sit under "x", a key that progress does not list, so the depth limit must hold for
// values that are skipped as well as for those that are kept. A reader that called itself once per
// bracket without a limit could run out of stack here.
TEST(UnreadableServerMessage, NestingBeyondTheReadersDepthIsRefusedNotFollowed) {
  // The brackets are balanced and the object is closed, so the text is well-formed JSON and depth
  // is the one ground for refusing it.
  const std::string deep = R"({"type":"progress","heard_sec":1,"x":)" + std::string(100000, '[') +
                           std::string(100000, ']') + "}";
  auto read = ServerMessage::read(deep);
  ASSERT_FALSE(read.has_value());
  // The text before the brackets is 37 characters long, so column 101 is the 64th bracket; with
  // the enclosing object that is the 65th open level. Reading stops there and does not go through
  // the remaining brackets. A change to the reader's depth limit moves this column.
  EXPECT_EQ(to_string(read.error()), "too deep at line 1 column 101");
  EXPECT_EQ(map_server_message(deep), std::nullopt);
}

// Works because each sample is an object or an array, which is complete only with its last
// character. A bare number would not do: "12" cut to "1" is still valid JSON.
TEST(UnreadableServerMessage, EveryCutOfAValidMessageIsUnreadableWithAPosition) {
  for (
      const std::string full :
      {R"({"type":"words","words":[{"text":"\u0436","start_sec":1,"end_sec":2.5,"profane":true},["b",3,4]]})",
       R"(["auth_error",null,"Bad \"JWT\""])",
       R"({"type":"auth_ok","tier":"pro","progress":false})"}) {
    // Proves the sample valid first; otherwise a mistake in it would make its cuts fail for the
    // wrong reason and the loop would still pass.
    ASSERT_TRUE(ServerMessage::read(full).has_value()) << full;
    // Starts at 0, the empty text, and stops one short of the full length, since the uncut message
    // is readable.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
      const std::string text = full.substr(0, cut);
      auto read = ServerMessage::read(text);
      ASSERT_FALSE(read.has_value()) << text;
      // Only the end of the account is compared, as the wording varies with the place of the cut.
      // The expected ending is built from the error's own line and column, so this checks that the
      // text and those fields agree, not that the position is right; the table does that with
      // fixed numbers.
      EXPECT_TRUE(to_string(read.error())
                      .ends_with(fmt::format(" at line {} column {}", read.error().line,
                                             read.error().column)))
          << text;
      // A message cut short must not yield a partial event, even when a complete word came before
      // the cut.
      EXPECT_EQ(map_server_message(text), std::nullopt) << text;
    }
  }
}

}  // namespace
}  // namespace hushmark::client
