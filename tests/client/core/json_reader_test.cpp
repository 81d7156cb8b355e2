/*
 * Tests a JSON reader that is steered by a schema: it keeps the fields the schema lists, skips the
 * rest, and reports the first fault with a line and column. Each test builds a schema, passes it
 * with a text to JsonReader::read, and then inspects either the value through typed getters or the
 * error. Exact error texts, positions included, are part of what is checked, so a change of
 * wording or of the point where reading stops fails here. Other groups cover number ranges and
 * rounding, null handling, and objects written as arrays.
 */
#include "client/core/json_reader.hpp"

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace hushmark::client {
namespace {

JsonSchema session_schema() {
  return JsonSchema::object(
      {required("refresh_token", JsonSchema::string()), required("email", JsonSchema::string())});
}

// The order of the fields matters, because the array form assigns elements by position:
// ["b",1,2.25] fills text, start_sec and end_sec. The optional profane stands last, so an array
// may simply leave it off.
JsonSchema word_schema() {
  return JsonSchema::object({optional("text", JsonSchema::string()),
                             required("start_sec", JsonSchema::number()),
                             required("end_sec", JsonSchema::number()),
                             optional("profane", JsonSchema::boolean())})
      .or_array_form();
}

TEST(JsonReader, ReadsListedFieldsAndSkipsEverythingElse) {
  const std::string text =
      R"( {"x":{"a":[1,{"b":null}],"refresh_token":5},"x":true,"refresh_token":"t\"\\k",)"
      R"("email":"\u00e9@b.c","more":[[],{}]} )";
  auto v = JsonReader::read(text, session_schema());
  ASSERT_TRUE(v.has_value()) << v.error().description();
  const auto& obj = v->as_object();
  EXPECT_EQ(obj.string_or("refresh_token"), "t\"\\k");
  EXPECT_EQ(obj.string_or("email"), "\xc3\xa9@b.c");
}

// One row of the parameterized fault tests; name becomes the test's suffix, so it must be unique
// within its suite and contain only characters that GoogleTest accepts.
struct Unreadable {
  const char* name;
  const char* text;
  const char* description;
};

class JsonReaderFaults : public ::testing::TestWithParam<Unreadable> {};

// The text is checked through both to_string and the fmt formatter, which have to agree.
TEST_P(JsonReaderFaults, GiveTheFaultAndWhereReadingStopped) {
  auto v = JsonReader::read(GetParam().text, session_schema());
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(to_string(v.error()), GetParam().description);
  EXPECT_EQ(fmt::format("{}", v.error()), GetParam().description);
}

// The column depends on the kind of fault. A wrong null or array is reported at its first
// character, a wrong string at its closing quote, and a wrong integer one past its last digit: in
// {"refresh_token":1, the digit is column 18 and the report says 19. A duplicate is reported at
// the end of the second key, before its value is read, and a missing field at the closing brace.
INSTANTIATE_TEST_SUITE_P(
    StoredSessionShapes, JsonReaderFaults,
    ::testing::Values(Unreadable{"MissingField", R"({"refresh_token":"t"})",
                                 "missing field \"email\" at line 1 column 21"},
                      Unreadable{"DuplicateField",
                                 R"({"refresh_token":"t","email":"a","email":"b"})",
                                 "duplicate field \"email\" at line 1 column 40"},
                      Unreadable{"NullString", R"({"refresh_token":"t","email":null})",
                                 "invalid type: null, expected a string at line 1 column 30"},
                      Unreadable{"IntegerForString", R"({"refresh_token":1,"email":""})",
                                 "invalid type: an integer, expected a string at line 1 column 19"},
                      Unreadable{"TrailingWord", R"({"refresh_token":"t","email":""} x)",
                                 "trailing characters at line 1 column 34"},
                      Unreadable{"TrailingObject", R"({"refresh_token":"t","email":""}{})",
                                 "trailing characters at line 1 column 33"},
                      Unreadable{"Empty", "", "EOF while parsing a value at line 1 column 0"},
                      Unreadable{"ArrayOnLineThree",
                                 "{\n  \"refresh_token\": \"t\",\n  \"email\": [\n]}",
                                 "invalid type: an array, expected a string at line 3 column 12"},
                      Unreadable{"ArrayForObject", R"(["t",""])",
                                 "invalid type: an array, expected an object at line 1 column 1"},
                      Unreadable{"StringForObject", R"("text")",
                                 "invalid type: a string, expected an object at line 1 column 6"}),
    [](const ::testing::TestParamInfo<Unreadable>& param) { return param.param.name; });

// In turn: a trailing comma, a byte that is not valid UTF-8, an unfinished object, single quotes
// and a leading zero. The wording is left open here; only the position suffix must match the
// error's own line and column.
TEST(JsonReader, RejectsBrokenJsonWithAPosition) {
  for (const char* text : {"{\"refresh_token\":\"t\",}", "{\"refresh_token\":\"t\xff\"}",
                           "{\"a\":1", "{'a':1}", "{\"a\":01}"}) {
    auto v = JsonReader::read(text, session_schema());
    ASSERT_FALSE(v.has_value()) << text;
    EXPECT_TRUE(v.error().description().ends_with(" at line " + std::to_string(v.error().line) +
                                                  " column " + std::to_string(v.error().column)));
    EXPECT_EQ(v.error().line, 1u);
    EXPECT_GT(v.error().column, 0u) << text;
  }
}

TEST(JsonReader, NumberKinds) {
  auto schema = JsonSchema::object({optional("i", JsonSchema::integer()),
                                    optional("u", JsonSchema::unsigned_integer()),
                                    optional("n", JsonSchema::number())});
  auto ok =
      JsonReader::read(R"({"i":-9223372036854775808,"u":18446744073709551615,"n":90.5})", schema);
  ASSERT_TRUE(ok.has_value()) << ok.error().description();
  EXPECT_EQ(ok->as_object().integer_or("i"), INT64_MIN);
  EXPECT_EQ(ok->as_object().unsigned_or("u"), UINT64_MAX);
  EXPECT_EQ(ok->as_object().number_or("n"), 90.5);

  auto ints_as_numbers = JsonReader::read(R"({"n":3})", schema);
  ASSERT_TRUE(ints_as_numbers.has_value());
  // The fallback of -1 differs from the expected value, so a field that was dropped could not pass
  // as read.
  EXPECT_EQ(ints_as_numbers->as_object().number_or("n", -1), 3.0);
  auto big_as_number = JsonReader::read(R"({"n":18446744073709551615})", schema);
  ASSERT_TRUE(big_as_number.has_value());
  // 2^64 - 1 has no exact double; the value read and the literal both round to 2^64.
  EXPECT_EQ(big_as_number->as_object().number_or("n"), 18446744073709551615.0);

  // Integer fields go by spelling as well as value: 1.0 and 1e3 are refused although both are
  // whole. 9223372036854775808 is one above the signed maximum.
  for (const char* bad : {R"({"i":1.0})", R"({"i":9223372036854775808})", R"({"u":-1})",
                          R"({"u":1e3})", R"({"n":"1"})", R"({"n":true})"}) {
    EXPECT_FALSE(JsonReader::read(bad, schema).has_value()) << bad;
  }
}

// A number too large for a double is a fault and does not turn into infinity. 1.8e308 lies just
// above the largest double, about 1.7977e308. The check belongs to the field that wants the
// number, so the same text passes under an unlisted key or an any schema.
TEST(JsonReader, NumbersBeyondTheFloatRangeAreUnreadableWhereTheyAreRead) {
  auto schema = JsonSchema::object({optional("n", JsonSchema::number())});
  for (const char* text : {R"({"n":1e400})", R"({"n":-1e400})", R"({"n":1.8e308})"}) {
    auto v = JsonReader::read(text, schema);
    ASSERT_FALSE(v.has_value()) << text;
    EXPECT_EQ(v.error().message, "invalid type: a number out of range, expected a number") << text;
  }
  // The largest double and the smallest subnormal still read; so does an unread huge value.
  auto largest = JsonReader::read(R"({"n":1.7976931348623157e308,"x":1e400})", schema);
  ASSERT_TRUE(largest.has_value()) << largest.error().description();
  EXPECT_EQ(largest->as_object().number_or("n"), 1.7976931348623157e308);
  auto tiny = JsonReader::read(R"({"n":4.9e-324})", schema);
  ASSERT_TRUE(tiny.has_value());
  EXPECT_GT(tiny->as_object().number_or("n"), 0.0);
  auto any = JsonReader::read(R"([1e400])", JsonSchema::array(JsonSchema::any()));
  EXPECT_TRUE(any.has_value());
}

// A number outside a field's range is named for what it is, never as the type that was expected.
class JsonReaderNumberFaults : public ::testing::TestWithParam<Unreadable> {};

// The schema has one field for each kind of expectation, and each case fills a single one, which
// is why all are optional.
TEST_P(JsonReaderNumberFaults, NameTheNumberFound) {
  auto schema = JsonSchema::object(
      {optional("i", JsonSchema::integer()), optional("in", JsonSchema::integer().or_null()),
       optional("u", JsonSchema::unsigned_integer()), optional("s", JsonSchema::string())});
  auto v = JsonReader::read(GetParam().text, schema);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(to_string(v.error()), GetParam().description);
}

// An integer above the signed range is described that way even where a string was expected. -1
// fits the signed range, so for an unsigned field it is called plainly an integer. The column is
// again one past the number: 19 digits starting at column 6 end at 24, and the report says 25.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, JsonReaderNumberFaults,
    ::testing::Values(
        Unreadable{"AboveSignedRangeForInteger", R"({"i":9223372036854775808})",
                   "invalid type: an integer beyond the signed 64-bit range, expected an integer "
                   "at line 1 column 25"},
        Unreadable{"AboveSignedRangeForNullableInteger", R"({"in":18446744073709551615})",
                   "invalid type: an integer beyond the signed 64-bit range, expected an integer "
                   "or null at line 1 column 27"},
        Unreadable{"AboveSignedRangeForString", R"({"s":18446744073709551615})",
                   "invalid type: an integer beyond the signed 64-bit range, expected a string at "
                   "line 1 column 26"},
        Unreadable{"NegativeForUnsigned", R"({"u":-1})",
                   "invalid type: an integer, expected an unsigned integer at line 1 column 8"}),
    [](const ::testing::TestParamInfo<Unreadable>& param) { return param.param.name; });

TEST(JsonReader, NumbersAreReadCorrectlyRounded) {
  auto schema = JsonSchema::object({required("n", JsonSchema::number())});
  // Long decimals as a service writes doubles at full precision, and a spread of 17-digit ones;
  // each must read as the double nearest to its text, as strtod gives it.
  std::vector<std::string> numbers{"56455.938733252508",
                                   "0.7000000000000001",
                                   "2.2250738585072011e-308",
                                   "1.7976931348623157e308",
                                   "4.9e-324",
                                   "-0.1",
                                   "123456789012345678901234567890"};
  // A fixed seed makes a failing number come back on the next run.
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    // Gives one nonzero digit, sixteen zero-padded decimals and an exponent from -20 to 19, which
    // is 17 significant digits.
    numbers.push_back(fmt::format("{}.{:016}e{}", random() % 9 + 1, random() % 10000000000000000,
                                  static_cast<int>(random() % 40) - 20));
  }
  for (const std::string& number : numbers) {
    auto v = JsonReader::read(R"({"n":)" + number + "}", schema);
    ASSERT_TRUE(v.has_value()) << number << ": " << to_string(v.error());
    // The comparison is meant to be exact: a result off by one unit in the last place is a
    // failure.
    EXPECT_EQ(v->as_object().number_or("n"), std::strtod(number.c_str(), nullptr)) << number;
  }
}

// An absent field takes the fallback given by the caller, or the getter's own default, which is
// false for bool_or.
TEST(JsonReader, AbsentOptionalFieldsFallBack) {
  auto schema = JsonSchema::object({optional("tier", JsonSchema::string()),
                                    optional("remaining_seconds", JsonSchema::number()),
                                    optional("progress", JsonSchema::boolean())});
  auto v = JsonReader::read("{}", schema);
  ASSERT_TRUE(v.has_value());
  EXPECT_FALSE(v->as_object().contains("tier"));
  EXPECT_EQ(v->as_object().string_or("tier", "none"), "none");
  EXPECT_EQ(v->as_object().number_or("remaining_seconds", 7), 7);
  EXPECT_FALSE(v->as_object().bool_or("progress"));
}

// or_null() lets a field be null as well as its own type. A null field is still present, so get()
// finds it, while object() gives nullptr and optional_string() gives nullopt. Code that must tell
// null from a real object can test the pointer alone.
TEST(JsonReader, NullableValuesAndNestedObjects) {
  auto user = JsonSchema::object({optional("email", JsonSchema::string())});
  auto schema = JsonSchema::object({required("status", JsonSchema::string()),
                                    optional("user", user.or_null()),
                                    optional("refresh_token", JsonSchema::string().or_null())});
  auto with_user = JsonReader::read(
      R"({"user":{"email":"a@b","id":4},"status":"ok","refresh_token":"r"})", schema);
  ASSERT_TRUE(with_user.has_value()) << with_user.error().description();
  ASSERT_NE(with_user->as_object().object("user"), nullptr);
  EXPECT_EQ(with_user->as_object().object("user")->string_or("email"), "a@b");
  EXPECT_EQ(with_user->as_object().optional_string("refresh_token"), "r");

  auto nulls = JsonReader::read(R"({"status":"pending","user":null,"refresh_token":null})", schema);
  ASSERT_TRUE(nulls.has_value());
  EXPECT_TRUE(nulls->as_object().get("user")->is_null());
  EXPECT_EQ(nulls->as_object().object("user"), nullptr);
  EXPECT_EQ(nulls->as_object().optional_string("refresh_token"), std::nullopt);

  // Without or_null(), null is a type fault even though the key is there, not a missing field.
  auto null_status = JsonReader::read(R"({"status":null})", schema);
  ASSERT_FALSE(null_status.has_value());
  EXPECT_EQ(null_status.error().message, "invalid type: null, expected a string");
}

// Object and array forms may be mixed within one list. In the array form the second word stops
// after three elements, so profane counts as absent, just as if its key had been left out.
TEST(JsonReader, ArraysOfObjectsInBothForms) {
  auto schema = JsonSchema::object({required("words", JsonSchema::array(word_schema()))});
  auto v = JsonReader::read(
      R"({"words":[{"text":"a","start_sec":0.5,"end_sec":1,"profane":true,"x":[1]},)"
      R"(["b",1,2.25],["c",3,4,false]]})",
      schema);
  ASSERT_TRUE(v.has_value()) << v.error().description();
  const auto& words = *v->as_object().array("words");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].as_object().string_or("text"), "a");
  EXPECT_TRUE(words[0].as_object().bool_or("profane"));
  EXPECT_EQ(words[1].as_object().number_or("end_sec"), 2.25);
  EXPECT_FALSE(words[1].as_object().contains("profane"));
  EXPECT_EQ(words[2].as_object().number_or("start_sec"), 3.0);

  // Five elements against four fields: the plain array form refuses a surplus.
  auto surplus = JsonReader::read(R"({"words":[["b",1,2,true,5]]})", schema);
  ASSERT_FALSE(surplus.has_value());
  EXPECT_EQ(surplus.error().message, "invalid length, expected at most 4 elements");
  // The two elements fill text and start_sec, so end_sec is the first required field without a
  // value.
  auto short_form = JsonReader::read(R"({"words":[["b",1]]})", schema);
  ASSERT_FALSE(short_form.has_value());
  EXPECT_EQ(short_form.error().message, "missing field \"end_sec\"");
  auto not_a_word = JsonReader::read(R"({"words":[3]})", schema);
  ASSERT_FALSE(not_a_word.has_value());
  EXPECT_EQ(not_a_word.error().message, "invalid type: an integer, expected an object or an array");
  auto missing = JsonReader::read(R"({"words":[{"start_sec":1}]})", schema);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "missing field \"end_sec\"");
}

// Passing true to or_array_form lets an array hold more elements than the schema has fields: the
// second text has four for a single field, and only the first is read. An empty array still lacks
// the required field, and a duplicate key or a wrong type is still a fault.
TEST(JsonReader, PeekingATagInEitherForm) {
  // A first pass that only wants "type", wherever it stands.
  auto tag = JsonSchema::object({required("type", JsonSchema::string())}).or_array_form(true);
  for (const char* text : {R"({"a":[{"type":1}],"type":"words","words":[]})",
                           R"(["words",[{"text":"x"}],{"y":2},3])"}) {
    auto v = JsonReader::read(text, tag);
    ASSERT_TRUE(v.has_value()) << text << ": " << v.error().description();
    EXPECT_EQ(v->as_object().string_or("type"), "words");
  }
  EXPECT_FALSE(JsonReader::read("[]", tag).has_value());
  EXPECT_FALSE(JsonReader::read(R"({"type":"a","type":"b"})", tag).has_value());
  EXPECT_FALSE(JsonReader::read(R"([1])", tag).has_value());
}

// Elements under an any schema are checked as JSON and counted, but their content is not kept:
// each one has the kind Ignored, whatever it was in the text.
TEST(JsonReader, AnyAcceptsEveryValue) {
  auto schema = JsonSchema::array(JsonSchema::any());
  auto v = JsonReader::read(R"([1,"a",null,{"b":[true]},[]])", schema);
  ASSERT_TRUE(v.has_value()) << v.error().description();
  ASSERT_EQ(v->as_array().size(), 5u);
  for (const auto& e : v->as_array()) EXPECT_EQ(e.kind(), JsonValue::Kind::Ignored);
}

}  // namespace
}  // namespace hushmark::client
