/*
 * Turns an authentication error from the service into a RefusalReason, and a reason into text. A
 * code, when present, decides alone; only without one is the message searched for known phrases.
 * What stays unrecognized becomes Server with the message as received.
 */
#include "client/connection/refusal_reason.hpp"

#include <array>

#include "client/core/quoted_text.hpp"
#include "client/core/unicode_text.hpp"

namespace hushmark::client {

namespace {

// Matches exactly, case included; none sends the caller to Server.
std::optional<RefusalReason> from_code(std::string_view code) {
  using R = RefusalReason;
  if (code == "auth_expired" || code == "auth_invalid") return R{R::AuthExpired{}};
  if (code == "session_exists" || code == "session_replaced") return R{R::SessionExists{}};
  if (code == "device_limit") return R{R::DeviceLimit{}};
  if (code == "quota_exceeded") return R{R::QuotaExceeded{}};
  if (code == "asr_unavailable") return R{R::RecognizerUnavailable{}};
  return std::nullopt;
}

// Older services only explain themselves in prose; the first phrase that matches decides.
std::optional<RefusalReason> from_phrases(std::string_view lowered) {
  using R = RefusalReason;
  struct Rule {
    std::array<std::string_view, 2> phrases;
    RefusalReason reason;
  };
  // Order matters: a text with both "jwt" and "asr" gives AuthExpired. Phrases must be lower case,
  // as the text they are sought in is.
  static const std::array<Rule, 5> rules{{
      {{"сессия истекла", "jwt"}, R{R::AuthExpired{}}},
      {{"активная сессия", {}}, R{R::SessionExists{}}},
      {{"на этом устройстве", {}}, R{R::DeviceLimit{}}},
      {{"лимит исчерпан", {}}, R{R::QuotaExceeded{}}},
      {{"asr", "распознавания"}, R{R::RecognizerUnavailable{}}},
  }};
  for (const auto& rule : rules) {
    for (std::string_view phrase : rule.phrases) {
      // One-phrase rules leave their second slot empty, and find() reports an empty phrase at
      // position 0, so without this check the SessionExists rule would match every text that
      // reaches it.
      if (!phrase.empty() && lowered.find(phrase) != std::string_view::npos) return rule.reason;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string to_string(const RefusalReason& reason) {
  // In the order of the variant's alternatives.
  static constexpr std::array<std::string_view, 6> names{"AuthExpired",           "SessionExists",
                                                         "DeviceLimit",           "QuotaExceeded",
                                                         "RecognizerUnavailable", "Server"};
  // Compares counts only; reordering the alternatives means reordering the names too.
  static_assert(names.size() == std::variant_size_v<decltype(reason.reason)>);
  std::string text(names[reason.reason.index()]);
  if (const auto* server = std::get_if<RefusalReason::Server>(&reason.reason)) {
    text += '(' + quoted_text(server->message) + ')';
  }
  return text;
}

RefusalReason refusal_from_auth_error(const std::optional<std::string>& code,
                                      std::string_view message) {
  if (code) {
    if (auto known = from_code(*code)) return *known;
    // An unknown code is the service's considered answer; its prose is not second-guessed.
    return RefusalReason{RefusalReason::Server{std::string(message)}};
  }
  // Lower-cases a copy for matching, so Server below still carries the original spelling.
  if (auto matched = from_phrases(full_lower_case(message))) return *matched;
  return RefusalReason{RefusalReason::Server{std::string(message)}};
}

}  // namespace hushmark::client
