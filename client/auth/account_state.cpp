/*
 * Renders a plan or an account state as one line of text. The state's text comes from a visitor
 * with one overload for each alternative of the variant, so an alternative added without an
 * overload fails to compile.
 */
#include "client/auth/account_state.hpp"

#include "client/core/duration_text.hpp"
#include "client/core/quoted_text.hpp"

namespace hushmark::client {

namespace {

std::string_view reason_name(SignOutReason r) {
  switch (r) {
    case SignOutReason::Expired:
      return "Expired";
    case SignOutReason::Blocked:
      return "Blocked";
    case SignOutReason::CodeExpired:
      return "CodeExpired";
    case SignOutReason::Unreachable:
      return "Unreachable";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast. With no default
  // label, compilers can warn when a new reason lacks its case.
  return "Unknown";
}

}  // namespace

std::string to_string(const Plan& plan) {
  return fmt::format("Plan {{ tier: {}, remaining: {} }}", quoted_text(plan.tier),
                     duration_text(plan.remaining));
}

std::string to_string(const AccountState& state) {
  struct Visitor {
    std::string operator()(const AccountState::Loading&) const { return "Loading"; }
    std::string operator()(const AccountState::SignedOut& s) const {
      return s.reason ? fmt::format("SignedOut({})", reason_name(*s.reason))
                      : std::string("SignedOut");
    }
    std::string operator()(const AccountState::Linking& s) const {
      // The link is left out, and an empty code prints as "Linking()".
      return fmt::format("Linking({})", s.code);
    }
    std::string operator()(const AccountState::SignedIn& s) const {
      return s.plan ? fmt::format("SignedIn({}, {})", s.email, to_string(*s.plan))
                    : fmt::format("SignedIn({})", s.email);
    }
  };
  return std::visit(Visitor{}, state.value);
}

}  // namespace hushmark::client
