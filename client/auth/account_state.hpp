/*
 * Holds the account as one of four states in a variant, each with just the data that belongs to
 * it. Callers build an AccountState directly from a state struct, look inside with is and get, and
 * compare whole states with ==. The formatter at the end lets fmt print a Plan through to_string.
 */
#pragma once
// The account as the user and the sessions see it.

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include <fmt/format.h>

namespace hushmark::client {

enum class SignOutReason { Expired = 0, Blocked = 1, CodeExpired = 2, Unreachable = 3 };

struct Plan {
  std::string tier;
  std::chrono::nanoseconds remaining{0};
  friend bool operator==(const Plan&, const Plan&) = default;
};

// Plan { tier: "pro", remaining: 3600s }
std::string to_string(const Plan& plan);

struct AccountState {
  struct Loading {
    friend bool operator==(const Loading&, const Loading&) = default;
  };
  struct SignedOut {
    std::optional<SignOutReason> reason;
    friend bool operator==(const SignedOut&, const SignedOut&) = default;
  };
  struct Linking {
    std::string code;  // both empty until the service has given a code
    std::string link;
    friend bool operator==(const Linking&, const Linking&) = default;
  };
  struct SignedIn {
    std::string email;
    std::optional<Plan> plan;
    friend bool operator==(const SignedIn&, const SignedIn&) = default;
  };

  // Loading comes first, so a default-constructed AccountState is Loading.
  std::variant<Loading, SignedOut, Linking, SignedIn> value;

  AccountState() = default;
  // Not explicit, so a state struct converts by itself. The constraint leaves copies and moves of
  // an AccountState to the ordinary constructors.
  template <class V>
  requires(!std::is_same_v<std::decay_t<V>, AccountState>) AccountState(V v)
      : value(std::move(v)) {}

  // Null when another alternative is held. The pointer refers into this object and must not be
  // used after `value` changes alternative or the object is gone.
  template <class V>
  const V* get() const {
    return std::get_if<V>(&value);
  }
  template <class V>
  bool is() const {
    return std::holds_alternative<V>(value);
  }

  friend bool operator==(const AccountState&, const AccountState&) = default;
};

std::string to_string(const AccountState& state);

}  // namespace hushmark::client

template <>
struct fmt::formatter<hushmark::client::Plan> : fmt::formatter<std::string_view> {
  auto format(const hushmark::client::Plan& p, format_context& ctx) const {
    // Parsing comes from the string_view base, so width and alignment, as in "{:>40}", apply to
    // the whole text.
    return fmt::formatter<std::string_view>::format(hushmark::client::to_string(p), ctx);
  }
};
