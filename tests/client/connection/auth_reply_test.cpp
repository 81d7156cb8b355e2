// The verdict on an authentication from the service's first Text message, the attempt's error
// texts and the meaning of an upgrade answered with an HTTP status.

#include "client/connection/auth_reply.hpp"

#include "client/connection/server_message.hpp"

#include <gtest/gtest.h>

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;
using Error = LiveConnectError;
using Reason = RefusalReason;

// Both helpers return the common error type, so the tables can wrap the result in std::unexpected
// or use it directly.
Error refused(RefusalReason reason) {
  return {Error::Refused{std::move(reason)}};
}
Error protocol(std::string text) {
  return {Error::Protocol{std::move(text)}};
}

// Holds either the accepted reply or the error, so one table covers both outcomes.
struct ReplyCase {
  const char* name;
  std::string text;
  std::expected<AuthReply, LiveConnectError> result;
};

// Keeps failure output to the case name; the struct holds texts and an expected that would be
// unreadable as raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

class FirstReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(FirstReply, GivesItsVerdict) {
  const auto& c = GetParam();
  auto got = read_auth_reply(c.text);
  // Outcome kinds must agree before either side is read, since the lines below take the value or
  // the error from both. On a mismatch the message shows what was really received.
  ASSERT_EQ(got.has_value(), c.result.has_value())
      << (got ? to_string(got->plan) : to_string(got.error()));
  // Replies are compared as values, errors by their text, which also pins the wording.
  if (got)
    EXPECT_EQ(*got, *c.result);
  else
    EXPECT_EQ(to_string(got.error()), to_string(c.result.error()));
}

// A message may be an object or an array with its type first and the fields in fixed order. In
// auth_ok, 90.5 seconds become 90500ms, a negative time becomes 0 and missing fields get defaults.
// A refusal is recognised by its code or by a known phrase, else the server's words are kept. A
// readable message of another type is a protocol error that shows its contents, with numbers in
// full: 1 as 1.0 and 1e21 as 22 digits. For unreadable input the expected text is taken from
// ServerMessage::read, so its wording is not repeated here.
INSTANTIATE_TEST_SUITE_P(
    Replies, FirstReply,
    ::testing::Values(
        ReplyCase{"OkWithEverything",
                  R"({"type":"auth_ok","tier":"pro","remaining_seconds":90.5,"progress":true})",
                  AuthReply{Plan{"pro", 90500ms}, true}},
        ReplyCase{"OkWithDefaults", R"({"type":"auth_ok"})", AuthReply{Plan{"", 0s}, false}},
        ReplyCase{"OkWithNegativeTimeHasNoneLeft",
                  R"({"type":"auth_ok","tier":"free","remaining_seconds":-3})",
                  AuthReply{Plan{"free", 0s}, false}},
        ReplyCase{"OkAsArray", R"(["auth_ok","basic",60,true])",
                  AuthReply{Plan{"basic", 60s}, true}},
        ReplyCase{"RefusedByCode",
                  R"({"type":"auth_error","code":"session_replaced","message":"x"})",
                  std::unexpected(refused(Reason{Reason::SessionExists{}}))},
        ReplyCase{"RefusedByPhrase", R"({"type":"auth_error","message":"JWT expired"})",
                  std::unexpected(refused(Reason{Reason::AuthExpired{}}))},
        ReplyCase{"RefusedWithTheServersWords",
                  R"({"type":"auth_error","message":"maintenance \"soon\""})",
                  std::unexpected(refused(Reason{Reason::Server{"maintenance \"soon\""}}))},
        ReplyCase{"QuotaExceeded", R"({"type":"quota_exceeded","anything":1})",
                  std::unexpected(refused(Reason{Reason::QuotaExceeded{}}))},
        ReplyCase{"ProgressShowsWholeSecondsWithAPoint", R"({"type":"progress","heard_sec":1})",
                  std::unexpected(protocol("unexpected Progress { heard_sec: 1.0 }"))},
        ReplyCase{"ProgressKeepsItsShortestFraction", R"(["progress",0.1])",
                  std::unexpected(protocol("unexpected Progress { heard_sec: 0.1 }"))},
        ReplyCase{"QuotaWarning", R"({"type":"quota_warning","remaining_seconds":1e21})",
                  std::unexpected(protocol(
                      "unexpected QuotaWarning { remaining_seconds: 1000000000000000000000.0 }"))},
        ReplyCase{
            "WordsAreShownInFull",
            R"({"type":"words","words":[{"text":"a\"b\n","start_sec":0.5,"end_sec":2,"profane":true},["c",3,4]]})",
            std::unexpected(protocol(
                R"(unexpected Words { words: [Word { text: "a\"b\n", start_sec: 0.5, end_sec: 2.0, profane: true }, Word { text: "c", start_sec: 3.0, end_sec: 4.0, profane: false }] })"))},
        ReplyCase{"NoWords", R"({"type":"words","words":[]})",
                  std::unexpected(protocol("unexpected Words { words: [] }"))},
        ReplyCase{"UnknownIsItsBareName", R"({"type":"hello","tier":"x"})",
                  std::unexpected(protocol("unexpected Unknown"))},
        ReplyCase{"NotJson", "auth ok",
                  std::unexpected(protocol(to_string(ServerMessage::read("auth ok").error())))},
        ReplyCase{"MissingType", R"({"tier":"pro"})",
                  std::unexpected(
                      protocol(to_string(ServerMessage::read(R"({"tier":"pro"})").error())))}),
    [](const ::testing::TestParamInfo<ReplyCase>& i) { return std::string(i.param.name); });

// Here the type is known but its required field is missing. Only the prefix, the field name and
// the line are checked, which leaves the rest of the wording free to change.
TEST(FirstReply, AnUnreadableReplyNamesTheFaultAndWhereReadingStopped) {
  auto got = read_auth_reply(R"({"type":"progress"})");
  ASSERT_FALSE(got);
  const auto text = to_string(got.error());
  EXPECT_TRUE(text.starts_with("protocol: ")) << text;
  EXPECT_NE(text.find("heard_sec"), std::string::npos) << text;
  EXPECT_NE(text.find("line 1"), std::string::npos) << text;
}

// Pairs an error with the exact text expected for it.
struct TextCase {
  const char* name;
  LiveConnectError error;
  std::string text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class ErrorText : public ::testing::TestWithParam<TextCase> {};

// The text is checked through to_string and through the fmt formatter, which must not drift apart.
TEST_P(ErrorText, IsWrittenExactly) {
  EXPECT_EQ(to_string(GetParam().error), GetParam().text);
  EXPECT_EQ(fmt::format("{}", GetParam().error), GetParam().text);
}

// The prefix tells the kind of failure. A refusal shows the name of its reason, and words from the
// server are added in quotes with inner quotes escaped, so no "way" appears as \"way\".
INSTANTIATE_TEST_SUITE_P(
    Kinds, ErrorText,
    ::testing::Values(
        TextCase{"ConnectTimeout", Error::network("connect timeout"), "network: connect timeout"},
        TextCase{"TooManyConnections",
                 {Error::TooManyConnections{}},
                 "too many connections from this address"},
        TextCase{"ServerAnswered", {Error::ServerAnswered{"500"}}, "server answered 500"},
        TextCase{"RefusedExpired", refused(Reason{Reason::AuthExpired{}}), "refused: AuthExpired"},
        TextCase{"RefusedServer", refused(Reason{Reason::Server{"no \"way\""}}),
                 R"(refused: Server("no \"way\""))"},
        TextCase{"Protocol", protocol("unexpected Unknown"), "protocol: unexpected Unknown"}),
    [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

// The failure carries an optional HTTP status and a text from the layer below.
struct StatusCase {
  const char* name;
  HandshakeFailure failure;
  LiveConnectError error;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

class HandshakeStatus : public ::testing::TestWithParam<StatusCase> {};

// Compares the errors themselves, not their texts as the reply test does, and prints the actual
// one on a mismatch.
TEST_P(HandshakeStatus, DecidesTheError) {
  EXPECT_EQ(classify_handshake_error(GetParam().failure), GetParam().error)
      << to_string(classify_handshake_error(GetParam().failure));
}

// 401 and 403 both mean expired authentication, 402 a used-up quota and 429 too many connections.
// Other statuses are passed on as text, so 500 gives "500". With a status present the word
// "declined" does not reach the result; without one, the lower layer's text becomes the network
// error.
INSTANTIATE_TEST_SUITE_P(
    Statuses, HandshakeStatus,
    ::testing::Values(
        StatusCase{"Unauthorized", {401, "declined"}, refused(Reason{Reason::AuthExpired{}})},
        StatusCase{"Forbidden", {403, "declined"}, refused(Reason{Reason::AuthExpired{}})},
        StatusCase{"PaymentRequired", {402, "declined"}, refused(Reason{Reason::QuotaExceeded{}})},
        StatusCase{"TooManyRequests", {429, "declined"}, {Error::TooManyConnections{}}},
        StatusCase{"ServerError", {500, "declined"}, {Error::ServerAnswered{"500"}}},
        StatusCase{"NotFound", {404, "declined"}, {Error::ServerAnswered{"404"}}},
        StatusCase{"NoStatusIsTheLayersOwnWords",
                   {std::nullopt, "Connection refused"},
                   Error::network("Connection refused")}),
    [](const ::testing::TestParamInfo<StatusCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace hushmark::client
