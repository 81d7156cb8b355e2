// Every form a server message can take, read as a ServerMessage and mapped to what the live
// loop acts on.

#include "client/connection/live_event.hpp"

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/capture_log.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using Msg = ServerMessage;
using Reason = RefusalReason;

// Sends each server text down two routes that must end in the same event: ServerMessage::read
// followed by live_event_from, and map_server_message straight from the text. A row holds the
// text, the message expected halfway and the event expected at the end, so a failure shows whether
// reading or mapping went wrong. The rows feed one parameterised test and share no state, so their
// order carries no meaning. The helpers refused() and words() only shorten the writing of expected
// events.
struct FormCase {
  const char* name;
  // Handed unchanged to both routes. Where one raw literal directly follows another, the compiler
  // joins them into one JSON text without a line break.
  std::string text;
  // Holds the values as the text gave them, before any mapping: a remaining_seconds of -5 is -5
  // here, though the event beside it holds 0ns.
  ServerMessage message;
  // std::nullopt means that the text was read without error yet gives the live loop nothing to do,
  // as for auth_ok or an unknown type. map_server_message also gives std::nullopt for unreadable
  // text, which is why the test checks the read on its own first.
  std::optional<LiveEvent> event;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormCase; without it a failure would print the parameter as raw bytes.
void PrintTo(const FormCase& c, std::ostream* os) {
  *os << c.name;
}

// Serves two kinds of message: auth_error, whose reason comes from its code or text, and
// quota_exceeded, whose reason is fixed.
LiveEvent refused(RefusalReason reason) {
  return LiveEvent{LiveEvent::Refused{std::move(reason)}};
}

// An empty list still makes an event: words({}) is a Words event without entries, not
// std::nullopt.
LiveEvent words(std::vector<Word> list) {
  return LiveEvent{LiveEvent::Words{std::move(list)}};
}

const std::string kZhe = "\xd0\xb6";  // Cyrillic small zhe

class ServerMessageForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(ServerMessageForms, ReadAndMapped) {
  const FormCase& c = GetParam();
  // Stands ahead of the first read so that the empty-log check at the end covers all three calls.
  testing::CaptureLog log;
  auto read = ServerMessage::read(c.text);
  // An ASSERT and not an EXPECT, because the lines below dereference the result, which must not be
  // done when it holds an error.
  ASSERT_TRUE(read.has_value()) << c.text << ": " << to_string(read.error());
  EXPECT_EQ(*read, c.message);
  EXPECT_EQ(live_event_from(*read), c.event);
  EXPECT_EQ(map_server_message(c.text), c.event);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(log.records().empty()) << "logged: " << log.messages().front();
}

// heard_sec passes through as it is, so -2.5 stays negative. remaining_seconds becomes whole
// nanoseconds: 1.0000000006 s is 1000000000.6 ns and rounds to 1000000001, where cutting off would
// give 1000000000; -5 gives 0ns, and 1e300 stops at nanoseconds::max(), about 9.2e9 s. In array
// form the tag comes first and the fields follow by position, with missing optional ones taking
// their defaults. Row names must be unique and hold only letters, digits or underscores, since the
// last argument turns them into test names.
INSTANTIATE_TEST_SUITE_P(
    LiveEvent, ServerMessageForms,
    ::testing::Values(
        // Authentication answers mean nothing once live.
        FormCase{"AuthOkBareTakesDefaults",
                 R"({"type":"auth_ok"})",
                 {Msg::AuthOk{"", 0, false}},
                 std::nullopt},
        FormCase{"AuthOkTagAmongOtherKeysIntegerSecondsUnknownKeyIgnored",
                 R"({"tier":"pro","remaining_seconds":60,"extra":[1],"type":"auth_ok",)"
                 R"("progress":true})",
                 {Msg::AuthOk{"pro", 60, true}},
                 std::nullopt},
        FormCase{"AuthOkArrayForm",
                 R"(["auth_ok","free",12.5,true])",
                 {Msg::AuthOk{"free", 12.5, true}},
                 std::nullopt},
        FormCase{"AuthOkArrayFormShortTakesDefaults",
                 R"(["auth_ok","free"])",
                 {Msg::AuthOk{"free", 0, false}},
                 std::nullopt},
        FormCase{"AuthErrorWithKnownCode",
                 R"({"type":"auth_error","code":"device_limit","message":"jwt"})",
                 {Msg::AuthError{"device_limit", "jwt"}},
                 refused({Reason::DeviceLimit{}})},
        FormCase{"AuthErrorNullCodeSearchesTheMessage",
                 R"({"type":"auth_error","code":null,"message":"JWT expired"})",
                 {Msg::AuthError{std::nullopt, "JWT expired"}},
                 refused({Reason::AuthExpired{}})},
        FormCase{"AuthErrorBareIsAServerRefusalWithEmptyText",
                 R"({"type":"auth_error"})",
                 {Msg::AuthError{std::nullopt, ""}},
                 refused({Reason::Server{""}})},
        FormCase{
            "AuthErrorArrayForm",
            "[\"auth_error\",null,\"\xd0\x9b\xd0\xb8\xd0\xbc\xd0\xb8\xd1\x82 "
            "\xd0\xb8\xd1\x81\xd1\x87\xd0\xb5\xd1\x80\xd0\xbf\xd0\xb0\xd0\xbd\"]",
            {Msg::AuthError{std::nullopt,
                            "\xd0\x9b\xd0\xb8\xd0\xbc\xd0\xb8\xd1\x82 "
                            "\xd0\xb8\xd1\x81\xd1\x87\xd0\xb5\xd1\x80\xd0\xbf\xd0\xb0\xd0\xbd"}},
            refused({Reason::QuotaExceeded{}})},
        FormCase{"AuthErrorUnknownCodeKeepsTheMessage",
                 R"({"message":"try \"later\"","type":"auth_error","code":"maintenance"})",
                 {Msg::AuthError{"maintenance", "try \"later\""}},
                 refused({Reason::Server{"try \"later\""}})},
        FormCase{"WordsEmptyList", R"({"type":"words","words":[]})", {Msg::Words{}}, words({})},
        FormCase{"WordWithoutTextOrProfaneTakesDefaults",
                 R"({"type":"words","words":[{"start_sec":1,"end_sec":2}]})",
                 {Msg::Words{{Word{"", 1, 2, false}}}},
                 words({Word{"", 1, 2, false}})},
        FormCase{
            "WordsInBothFormsInTheirOrder",
            R"({"words":[{"end_sec":1,"x":null,"text":"a","profane":true,"start_sec":0.5},)"
            R"(["b",1,2.25],["c",3,4,false]],"type":"words"})",
            {Msg::Words{
                {Word{"a", 0.5, 1, true}, Word{"b", 1, 2.25, false}, Word{"c", 3, 4, false}}}},
            words({Word{"a", 0.5, 1, true}, Word{"b", 1, 2.25, false}, Word{"c", 3, 4, false}})},
        FormCase{"WordsArrayForm",
                 R"(["words",[["x",1,2,true]]])",
                 {Msg::Words{{Word{"x", 1, 2, true}}}},
                 words({Word{"x", 1, 2, true}})},
        FormCase{"WordTextEscapesDecoded",
                 R"({"type":"words","words":[{"text":"\u0436\"\n","start_sec":0,"end_sec":0}]})",
                 {Msg::Words{{Word{kZhe + "\"\n", 0, 0, false}}}},
                 words({Word{kZhe + "\"\n", 0, 0, false}})},
        FormCase{"ProgressInteger",
                 R"({"type":"progress","heard_sec":3})",
                 {Msg::Progress{3}},
                 LiveEvent{LiveEvent::Progress{3}}},
        FormCase{"ProgressArrayForm",
                 R"(["progress",1.5])",
                 {Msg::Progress{1.5}},
                 LiveEvent{LiveEvent::Progress{1.5}}},
        FormCase{"ProgressNegativeIsNotClamped",
                 R"({"type":"progress","heard_sec":-2.5e0})",
                 {Msg::Progress{-2.5}},
                 LiveEvent{LiveEvent::Progress{-2.5}}},
        FormCase{"ProgressBeyondAnInteger64StaysANumber",
                 R"({"type":"progress","heard_sec":100000000000000000000000})",
                 {Msg::Progress{1e23}},
                 LiveEvent{LiveEvent::Progress{1e23}}},
        FormCase{"QuotaWarningNegativeGivesZero",
                 R"({"type":"quota_warning","remaining_seconds":-5})",
                 {Msg::QuotaWarning{-5}},
                 LiveEvent{LiveEvent::QuotaWarning{0ns}}},
        FormCase{"QuotaWarningWithoutSecondsGivesZero",
                 R"({"type":"quota_warning"})",
                 {Msg::QuotaWarning{0}},
                 LiveEvent{LiveEvent::QuotaWarning{0ns}}},
        FormCase{"QuotaWarningFractionToTheNanosecond",
                 R"({"type":"quota_warning","remaining_seconds":1.0000000006})",
                 {Msg::QuotaWarning{1.0000000006}},
                 LiveEvent{LiveEvent::QuotaWarning{1'000'000'001ns}}},
        FormCase{"QuotaWarningBeyondADurationSaturates",
                 R"({"type":"quota_warning","remaining_seconds":1e300})",
                 {Msg::QuotaWarning{1e300}},
                 LiveEvent{LiveEvent::QuotaWarning{std::chrono::nanoseconds::max()}}},
        FormCase{"QuotaWarningArrayForm",
                 R"(["quota_warning",30])",
                 {Msg::QuotaWarning{30}},
                 LiveEvent{LiveEvent::QuotaWarning{30s}}},
        FormCase{"QuotaExceededIgnoresEveryOtherKey",
                 R"({"type":"quota_exceeded","remaining_seconds":"x","words":null,"w":1,"w":2})",
                 {Msg::QuotaExceeded{}},
                 refused({Reason::QuotaExceeded{}})},
        FormCase{"QuotaExceededArrayForm",
                 R"(["quota_exceeded"])",
                 {Msg::QuotaExceeded{}},
                 refused({Reason::QuotaExceeded{}})},
        FormCase{"UnknownTypeWithAnyKeys",
                 R"({"type":"hello","words":5,"heard_sec":null,"type_":{"type":1}})",
                 {Msg::Unknown{}},
                 std::nullopt},
        FormCase{"UnknownTypeArrayForm", R"(["hello"])", {Msg::Unknown{}}, std::nullopt},
        FormCase{"EmptyTypeIsUnknown", R"({"type":""})", {Msg::Unknown{}}, std::nullopt},
        FormCase{"TypeIsCaseSensitive",
                 R"({"type":"Progress","heard_sec":1})",
                 {Msg::Unknown{}},
                 std::nullopt},
        FormCase{"WhitespaceAroundTheValue",
                 " \r\n\t{\"type\":\"progress\",\"heard_sec\":1} \n",
                 {Msg::Progress{1}},
                 LiveEvent{LiveEvent::Progress{1}}},
        FormCase{"UnlistedKeysMayRepeatAndHoldAnything",
                 R"({"x":1,"type":"progress","x":[{"type":2}],"heard_sec":1,"huge":1e400})",
                 {Msg::Progress{1}},
                 LiveEvent{LiveEvent::Progress{1}}},
        FormCase{"KeysOfOtherVariantsAreUnlisted",
                 R"({"type":"progress","heard_sec":2,"words":7,"code":5,"tier":null})",
                 {Msg::Progress{2}},
                 LiveEvent{LiveEvent::Progress{2}}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace hushmark::client
