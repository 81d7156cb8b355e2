#pragma once
// The JSON Text messages the live service sends, tagged by their "type".
//
// A message is an object whose "type" may stand anywhere among its keys, or an array whose
// first element is the type and whose further elements are the variant's fields in order.
// Reading is strict: anything the service did not mean to send makes the whole message
// unreadable, with the reader's account of where it stopped.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/core/json_reader.hpp"

namespace hushmark::client {

// One recognised word; its times are seconds from the connection's first sample.
struct Word {
  std::string text;
  double start_sec = 0.0;
  double end_sec = 0.0;
  bool profane = false;

  friend bool operator==(const Word&, const Word&) = default;
};

struct ServerMessage {
  struct AuthOk {
    std::string tier;
    double remaining_seconds = 0.0;
    bool progress = false;  // whether Progress messages will come
    friend bool operator==(const AuthOk&, const AuthOk&) = default;
  };
  struct AuthError {
    std::optional<std::string> code;  // none: absent or null
    std::string message;
    friend bool operator==(const AuthError&, const AuthError&) = default;
  };
  struct Words {
    std::vector<Word> words;
    friend bool operator==(const Words&, const Words&) = default;
  };
  struct QuotaWarning {
    double remaining_seconds = 0.0;
    friend bool operator==(const QuotaWarning&, const QuotaWarning&) = default;
  };
  struct QuotaExceeded {
    friend bool operator==(const QuotaExceeded&, const QuotaExceeded&) = default;
  };
  struct Progress {
    double heard_sec = 0.0;
    friend bool operator==(const Progress&, const Progress&) = default;
  };
  // A type this module does not know; newer services may send more.
  struct Unknown {
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };

  std::variant<AuthOk, AuthError, Words, QuotaWarning, QuotaExceeded, Progress, Unknown> value;

  // Reads one whole Text message. The error names the fault and the line and column where
  // reading stopped.
  static std::expected<ServerMessage, JsonError> read(std::string_view text);

  friend bool operator==(const ServerMessage&, const ServerMessage&) = default;
};

// The message as a first reply that was not an answer shows it: the variant's name and its
// fields in order ("Progress { heard_sec: 1.0 }"), texts quoted and escaped, numbers in their
// shortest decimal form with a point; a variant without fields is its bare name.
std::string to_string(const ServerMessage& message);

}  // namespace hushmark::client
