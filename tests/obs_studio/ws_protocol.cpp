/*
 * Builds the outgoing messages as JSON text and turns incoming text into either a value or a
 * ProtocolError. The three readers share one path: message_data parses through parse_object,
 * checks the op and hands over the "d" object, in which the reader then checks the members it
 * needs. Nothing is kept between calls, so the caller has to remember the id of the request it
 * waits on and pass it to read_response. Failures travel as return values, and to_string makes one
 * line of them.
 */
#include "tests/obs_studio/ws_protocol.hpp"

#include <fmt/format.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace hushmark::obs_studio {
namespace json = boost::json;
namespace {

ProtocolError error(ProtocolError::Kind kind, std::string detail) {
  return ProtocolError{kind, std::move(detail)};
}

// The message's "d" object when its op is the one awaited.
std::expected<json::object, ProtocolError> message_data(std::string_view text, int op) {
  // Empty text comes back from parse_object as {}, so here it ends as kMalformed for want of an
  // op, not as kNotJson.
  auto message = parse_object(text);
  if (!message) return std::unexpected(message.error());
  const json::value* got_op = message->if_contains("op");
  // The parser stores 7 as an int64 but 7.0 as a double, so an op written with a fraction is
  // malformed.
  if (got_op == nullptr || !got_op->is_int64())
    return std::unexpected(error(ProtocolError::Kind::kMalformed, "no integer \"op\""));
  // Compared before "d" is looked at, so a message of another kind is reported as that even when
  // it has no "d".
  if (got_op->as_int64() != op)
    return std::unexpected(error(ProtocolError::Kind::kUnexpectedOp,
                                 fmt::format("op {}, awaited op {}", got_op->as_int64(), op)));
  const json::value* data = message->if_contains("d");
  if (data == nullptr || !data->is_object())
    return std::unexpected(error(ProtocolError::Kind::kMalformed, "no object \"d\""));
  // Returns a copy, since data points into message, which ends with this function.
  return data->as_object();
}

// Null stands both for an absent member and for one that is not a string. The pointer leads into
// object and is good only as long as object lives unchanged.
const json::string* string_member(const json::object& object, std::string_view name) {
  const json::value* value = object.if_contains(name);
  return value == nullptr ? nullptr : value->if_string();
}

}  // namespace

std::string to_string(const ProtocolError& e) {
  std::string_view what;
  switch (e.kind) {
    case ProtocolError::Kind::kNotJson:
      what = "not a JSON object";
      break;
    case ProtocolError::Kind::kUnexpectedOp:
      what = "unexpected message";
      break;
    case ProtocolError::Kind::kMalformed:
      what = "malformed message";
      break;
    case ProtocolError::Kind::kAuthRequired:
      what = "authentication required";
      break;
    case ProtocolError::Kind::kRequestMismatch:
      what = "response to another request";
      break;
    case ProtocolError::Kind::kRequestFailed:
      what = "request failed";
      break;
  }
  return e.detail.empty() ? std::string(what) : fmt::format("{}: {}", what, e.detail);
}

std::expected<json::object, ProtocolError> parse_object(std::string_view text) {
  // The parser reports empty text as an error, so it is taken as {} beforehand. Text of blanks
  // alone is not empty and still ends as kNotJson.
  if (text.empty()) return json::object();
  boost::system::error_code ec;
  json::value value = json::parse(text, ec);
  if (ec) return std::unexpected(error(ProtocolError::Kind::kNotJson, ec.message()));
  // Valid JSON of another type gets the same kind, with the value itself as detail: for [0] the
  // detail is "[0]".
  if (!value.is_object())
    return std::unexpected(error(ProtocolError::Kind::kNotJson, json::serialize(value)));
  return std::move(value.as_object());
}

std::expected<Hello, ProtocolError> read_hello(std::string_view text) {
  auto data = message_data(text, kOpHello);
  if (!data) return std::unexpected(data.error());
  // Tested before the versions, so a Hello that asks for authentication gives kAuthRequired even
  // if they are absent too. The member's presence is enough, whatever its value.
  if (data->contains("authentication"))
    return std::unexpected(
        error(ProtocolError::Kind::kAuthRequired, "turn AuthRequired off in [OBSWebSocket]"));
  const json::string* version = string_member(*data, "obsWebSocketVersion");
  const json::value* rpc = data->if_contains("rpcVersion");
  if (version == nullptr || rpc == nullptr || !rpc->is_int64())
    return std::unexpected(
        error(ProtocolError::Kind::kMalformed, "Hello without obsWebSocketVersion or rpcVersion"));
  return Hello{std::string(*version), static_cast<int>(rpc->as_int64())};
}

// With no events subscribed, none should arrive between a request and its response, where
// message_data would turn it into kUnexpectedOp.
std::string identify_message() {
  return json::serialize(
      json::object{{"op", kOpIdentify},
                   {"d", json::object{{"rpcVersion", kRpcVersion}, {"eventSubscriptions", 0}}}});
}

std::expected<int, ProtocolError> read_identified(std::string_view text) {
  auto data = message_data(text, kOpIdentified);
  if (!data) return std::unexpected(data.error());
  const json::value* rpc = data->if_contains("negotiatedRpcVersion");
  if (rpc == nullptr || !rpc->is_int64())
    return std::unexpected(
        error(ProtocolError::Kind::kMalformed, "Identified without negotiatedRpcVersion"));
  return static_cast<int>(rpc->as_int64());
}

std::string request_message(std::string_view request_type, std::string_view request_id,
                            const json::object& request_data) {
  json::object d{{"requestType", request_type}, {"requestId", request_id}};
  // An empty object leaves the member out altogether, so a request without data carries no
  // "requestData":{}.
  if (!request_data.empty()) d["requestData"] = request_data;
  return json::serialize(json::object{{"op", kOpRequest}, {"d", std::move(d)}});
}

std::expected<json::object, ProtocolError> read_response(std::string_view text,
                                                         std::string_view request_id) {
  auto data = message_data(text, kOpRequestResponse);
  if (!data) return std::unexpected(data.error());
  const json::string* id = string_member(*data, "requestId");
  if (id == nullptr)
    return std::unexpected(error(ProtocolError::Kind::kMalformed, "response without requestId"));
  // Checked before the status, so that another request's failure is not reported as this one's.
  if (*id != request_id)
    return std::unexpected(
        error(ProtocolError::Kind::kRequestMismatch,
              fmt::format("requestId \"{}\", awaited \"{}\"", std::string_view(*id), request_id)));
  const json::value* status = data->if_contains("requestStatus");
  // An absent requestStatus and one that is not an object both leave result null and share the
  // error below. Past that check status is known to be an object, which the failure branch relies
  // on.
  const json::value* result = status != nullptr && status->is_object()
                                  ? status->as_object().if_contains("result")
                                  : nullptr;
  if (result == nullptr || !result->is_bool())
    return std::unexpected(
        error(ProtocolError::Kind::kMalformed, "response without requestStatus.result"));
  if (!result->as_bool()) {
    const json::object& s = status->as_object();
    const json::value* code = s.if_contains("code");
    const json::string* comment = string_member(s, "comment");
    // The detail reads "code 600, No source was found", or "code 207" without a comment, or "code
    // none" without a code.
    ProtocolError failed =
        error(ProtocolError::Kind::kRequestFailed,
              fmt::format("code {}{}{}", code != nullptr ? json::serialize(*code) : "none",
                          comment != nullptr ? ", " : "",
                          comment != nullptr ? std::string_view(*comment) : std::string_view()));
    // Lets a caller compare with kStatusNotReady without reading the text. It stays 0 when the
    // code is absent or not an integer.
    if (code != nullptr && code->is_int64()) failed.status_code = code->as_int64();
    return std::unexpected(std::move(failed));
  }
  const json::value* response = data->if_contains("responseData");
  // A successful request may have nothing to return. An explicit null does not count as absent and
  // fails the next check.
  if (response == nullptr) return json::object();
  if (!response->is_object())
    return std::unexpected(error(ProtocolError::Kind::kMalformed, "responseData not an object"));
  return response->as_object();
}

}  // namespace hushmark::obs_studio
