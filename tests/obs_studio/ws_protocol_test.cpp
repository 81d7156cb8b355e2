/*
 * Checks the message builders by parsing the text they produce, and the readers by feeding them
 * handwritten messages. Good messages are checked for the values they yield; bad ones sit in two
 * tables of BadCase rows, one for read_hello and one for read_response, which pair a text with the
 * kind of error it must give. The remaining tests cover error details, status codes and
 * parse_object by itself.
 */
#include "tests/obs_studio/ws_protocol.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

namespace hushmark::obs_studio {
namespace {

namespace json = boost::json;
using Kind = ProtocolError::Kind;

TEST(ObsWsProtocol, IdentifyAsksForRpcVersionOneAndNoEvents) {
  // Both sides are compared as parsed values, so member order and spacing in the text do not
  // matter.
  EXPECT_EQ(json::parse(identify_message()),
            json::parse(R"({"op":1,"d":{"rpcVersion":1,"eventSubscriptions":0}})"));
}

TEST(ObsWsProtocol, RequestCarriesTypeIdAndDataOnlyWhenGiven) {
  // The equality is exact: a "requestData":{} sent for the empty object would make this fail.
  EXPECT_EQ(json::parse(request_message("GetVersion", "7", {})),
            json::parse(R"({"op":6,"d":{"requestType":"GetVersion","requestId":"7"}})"));
  EXPECT_EQ(
      json::parse(request_message("GetSourceFilter", "1", json::object{{"sourceName", "Speech"}})),
      json::parse(R"({"op":6,"d":{"requestType":"GetSourceFilter","requestId":"1",)"
                  R"("requestData":{"sourceName":"Speech"}}})"));
}

TEST(ObsWsProtocol, HelloGivesTheServersVersions) {
  auto hello = read_hello(R"({"op":0,"d":{"obsWebSocketVersion":"5.1.0","rpcVersion":1}})");
  // Stops the test here on an error, because reading through an expected that holds no value is
  // undefined.
  ASSERT_TRUE(hello.has_value()) << to_string(hello.error());
  EXPECT_EQ(hello->obs_websocket_version, "5.1.0");
  EXPECT_EQ(hello->rpc_version, 1);
}

// A row for both tables of bad messages. The name becomes the test's suffix, so within a table it
// must be unique and made of letters, digits or underscores.
struct BadCase {
  const char* name;
  const char* text;
  Kind kind;
};

class ObsWsBadHello : public testing::TestWithParam<BadCase> {};

TEST_P(ObsWsBadHello, IsAnErrorOfItsKind) {
  auto hello = read_hello(GetParam().text);
  ASSERT_FALSE(hello.has_value());
  EXPECT_EQ(hello.error().kind, GetParam().kind) << to_string(hello.error());
}

// Array is valid JSON yet no object, and OtherOp is a proper Identified message at the wrong
// moment. Auth carries both versions as well, so the authentication member alone sets it apart
// from a good Hello.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObsWsBadHello,
    testing::Values(BadCase{"NotJson", "{op:0", Kind::kNotJson},
                    BadCase{"Array", "[0]", Kind::kNotJson},
                    BadCase{"NoOp", R"({"d":{}})", Kind::kMalformed},
                    BadCase{"OtherOp", R"({"op":2,"d":{"negotiatedRpcVersion":1}})",
                            Kind::kUnexpectedOp},
                    BadCase{"NoData", R"({"op":0})", Kind::kMalformed},
                    BadCase{"NoVersion", R"({"op":0,"d":{"rpcVersion":1}})", Kind::kMalformed},
                    BadCase{"Auth",
                            R"({"op":0,"d":{"obsWebSocketVersion":"5.1.0","rpcVersion":1,)"
                            R"("authentication":{"challenge":"c","salt":"s"}}})",
                            Kind::kAuthRequired}),
    [](const testing::TestParamInfo<BadCase>& param) { return std::string(param.param.name); });

TEST(ObsWsProtocol, IdentifiedGivesTheNegotiatedVersion) {
  // An expected equals a plain value only when it holds one, so an error here fails the
  // comparison.
  EXPECT_EQ(read_identified(R"({"op":2,"d":{"negotiatedRpcVersion":1}})"), 1);
  // The right op with a member lacking is malformed; the next line has the wrong op, which is
  // found first although its "d" lacks the member too.
  EXPECT_EQ(read_identified(R"({"op":2,"d":{}})").error().kind, Kind::kMalformed);
  EXPECT_EQ(read_identified(R"({"op":0,"d":{}})").error().kind, Kind::kUnexpectedOp);
}

TEST(ObsWsProtocol, SuccessfulResponseGivesItsData) {
  auto data = read_response(
      R"({"op":7,"d":{"requestType":"GetSourceFilter","requestId":"1",)"
      R"("requestStatus":{"result":true,"code":100},"responseData":{"filterEnabled":true}}})",
      "1");
  ASSERT_TRUE(data.has_value()) << to_string(data.error());
  // The contents of responseData alone come back, without the id and status around them.
  EXPECT_EQ(*data, json::parse(R"({"filterEnabled":true})").as_object());

  // Success without responseData is no error and gives an empty object.
  auto empty = read_response(
      R"({"op":7,"d":{"requestId":"1","requestStatus":{"result":true,"code":100}}})", "1");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(ObsWsProtocol, FailedResponseKeepsItsCodeAndComment) {
  auto failed = read_response(R"({"op":7,"d":{"requestId":"1","requestStatus":{"result":false,)"
                              R"("code":600,"comment":"No source was found"}}})",
                              "1");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, Kind::kRequestFailed);
  // The code is kept as a number beside the text, so a caller can act on 600 without parsing the
  // line below.
  EXPECT_EQ(failed.error().status_code, 600);
  EXPECT_EQ(to_string(failed.error()), "request failed: code 600, No source was found");

  // Without a comment the text must end right after the code, with no comma left over.
  auto not_ready = read_response(
      R"({"op":7,"d":{"requestId":"1","requestStatus":{"result":false,"code":207}}})", "1");
  ASSERT_FALSE(not_ready.has_value());
  EXPECT_EQ(not_ready.error().status_code, kStatusNotReady);
  EXPECT_EQ(to_string(not_ready.error()), "request failed: code 207");
}

class ObsWsBadResponse : public testing::TestWithParam<BadCase> {};

TEST_P(ObsWsBadResponse, IsAnErrorOfItsKind) {
  // Each row is read as the answer to request "1", which is why OtherId carries "2".
  auto response = read_response(GetParam().text, "1");
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().kind, GetParam().kind) << to_string(response.error());
}

// OtherId reports success and is still refused, as the id decides first. ResultNotBool shows that
// the number 1 is not taken for true, and Event is turned away by its op before an id is looked
// for.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObsWsBadResponse,
    testing::Values(
        BadCase{"OtherId", R"({"op":7,"d":{"requestId":"2","requestStatus":{"result":true}}})",
                Kind::kRequestMismatch},
        BadCase{"NoId", R"({"op":7,"d":{"requestStatus":{"result":true}}})", Kind::kMalformed},
        BadCase{"NoStatus", R"({"op":7,"d":{"requestId":"1"}})", Kind::kMalformed},
        BadCase{"ResultNotBool", R"({"op":7,"d":{"requestId":"1","requestStatus":{"result":1}}})",
                Kind::kMalformed},
        BadCase{"DataNotObject",
                R"({"op":7,"d":{"requestId":"1","requestStatus":{"result":true},)"
                R"("responseData":[]}})",
                Kind::kMalformed},
        BadCase{"Event", R"({"op":5,"d":{"eventType":"ExitStarted"}})", Kind::kUnexpectedOp}),
    [](const testing::TestParamInfo<BadCase>& param) { return std::string(param.param.name); });

TEST(ObsWsProtocol, ParseObjectTakesEmptyTextAsNoData) {
  EXPECT_TRUE(parse_object("").value().empty());
  EXPECT_EQ(parse_object(R"({"a":1})").value(), json::parse(R"({"a":1})").as_object());
  EXPECT_EQ(parse_object("1").error().kind, Kind::kNotJson);
  // The parser accepts nothing but blanks after the value, so an object followed by other text is
  // refused as a whole.
  EXPECT_EQ(parse_object("{} x").error().kind, Kind::kNotJson);
}

}  // namespace
}  // namespace hushmark::obs_studio
