#pragma once
// What the curl driver decides about one exchange, apart from libcurl: which requests may share
// a kept-alive connection, when a request may be put on the wire, and when an answer is known
// well enough to stop reading it.

#include <cstddef>

#include "client/api/http_exchange.hpp"

namespace hushmark::client {

// A request that changes state at the service (every POST here) never rides on a pooled
// connection: if that connection turned out dead after the request left, nobody could tell
// whether the service acted on it.
bool needs_fresh_connection(HttpRequest::Method method);

// libcurl puts a request on the wire again by itself when a reused connection dies before any
// answer; a redirect also sends a request again, after an answer. `sent` counts the sends of
// this exchange so far, `answered` tells whether an answer's status line came after the last.
bool may_send(std::size_t sent, bool answered);

// Once the head of the final answer is in: a failing status is all the caller gets (its body is
// never read), so the transfer stops there; a redirect that libcurl follows goes on.
bool stops_after_head(long status, bool has_location);

}  // namespace hushmark::client
