#pragma once
// The messages of obs-websocket's protocol (version 5, RPC version 1) that the check in OBS
// Studio exchanges: Hello, Identify, Identified, Request and RequestResponse. Building and
// reading them is apart from the socket, so that it is tested from tables.

#include <expected>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

namespace hushmark::obs_studio {

// What went wrong in an exchange with obs-websocket.
struct ProtocolError {
  enum class Kind {
    kNotJson,          // the text is not a JSON object
    kUnexpectedOp,     // a message of another kind than the one awaited
    kMalformed,        // a member missing or of the wrong type
    kAuthRequired,     // the server asks for a password (the check runs with auth off)
    kRequestMismatch,  // a response to another request
    kRequestFailed,    // requestStatus.result false
  };
  Kind kind;
  std::string detail;
  // requestStatus.code of a failed request; 0 otherwise.
  long long status_code = 0;
};

// obs-websocket's code for a request that arrives before OBS has finished starting.
inline constexpr long long kStatusNotReady = 207;

std::string to_string(const ProtocolError& error);

inline constexpr int kOpHello = 0;
inline constexpr int kOpIdentify = 1;
inline constexpr int kOpIdentified = 2;
inline constexpr int kOpRequest = 6;
inline constexpr int kOpRequestResponse = 7;
inline constexpr int kRpcVersion = 1;

struct Hello {
  std::string obs_websocket_version;
  int rpc_version = 0;
};

// Hello (op 0); an error when it asks for authentication.
std::expected<Hello, ProtocolError> read_hello(std::string_view text);

// Identify (op 1) with RPC version 1 and no event subscriptions.
std::string identify_message();

// Identified (op 2); the negotiated RPC version.
std::expected<int, ProtocolError> read_identified(std::string_view text);

// Request (op 6).
std::string request_message(std::string_view request_type, std::string_view request_id,
                            const boost::json::object& request_data);

// RequestResponse (op 7) to the request with request_id; its responseData (empty when absent),
// or the status's code and comment when the request failed.
std::expected<boost::json::object, ProtocolError> read_response(std::string_view text,
                                                                std::string_view request_id);

// A JSON object given as text (the request's data on the command line); empty text is {}.
std::expected<boost::json::object, ProtocolError> parse_object(std::string_view text);

}  // namespace hushmark::obs_studio
