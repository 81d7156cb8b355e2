/*
 * Stateless rules: each result depends on the arguments alone, so the caller keeps the send count
 * and the answered flag.
 */
#include "client/api/transfer_rules.hpp"

namespace hushmark::client {

bool needs_fresh_connection(HttpRequest::Method method) {
  return method != HttpRequest::Method::Get;
}

bool may_send(std::size_t sent, bool answered) {
  return sent == 0 || answered;
}

bool stops_after_head(long status, bool has_location) {
  if (status < 300) return false;  // interim, success, or no status read
  // A 302 with a location goes on; a 304 without one stops.
  const bool followed_redirect = status <= 399 && has_location;
  return !followed_redirect;
}

}  // namespace hushmark::client
