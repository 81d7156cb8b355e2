#pragma once
// One HTTP exchange as the API client hands it to libcurl, and what comes back.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/api/response_headers.hpp"

namespace hushmark::client {

struct HttpRequest {
  enum class Method { Get, Post };
  Method method = Method::Get;
  std::string url;
  std::vector<std::string> headers;  // "name: value" lines
  std::string body;                  // POST only
};

struct HttpOutcome {
  bool transport_failed = false;  // no complete answer (connection, TLS, time limit, ...)
  bool aborted = false;           // the wait for it was cancelled
  std::string error;              // libcurl's description of a failure
  long status = 0;                // status of the final answer; 0 when none arrived
  bool headers_complete = false;  // the final answer's headers were all received
  HttpHeaders headers;
  std::string body;
};

// The type-erased end of a transfer: delivers its outcome once, on the waiter's executor.
class TransferCompletion {
 public:
  virtual ~TransferCompletion() = default;
  virtual void complete(HttpOutcome outcome) = 0;
};

}  // namespace hushmark::client
