/*
 * Turns an account state and a session status into the account group's text lines and buttons. The
 * signed-out, linking and signed-in states are tried in turn and the first match returns; whatever
 * is left gets the loading row. Only the signed-in row can carry a plan line, whose plan may come
 * from the session instead of the account.
 */
#include "src/filter/properties/account_rows.hpp"

#include "src/filter/properties/format_remaining.hpp"
#include "src/filter/properties/html_escape.hpp"
#include "src/filter/properties/status_line.hpp"
#include "src/filter/properties/tier_text.hpp"

namespace hushmark::obs {

namespace {

using client::AccountState;
using client::SignOutReason;

TextLine signed_out_line(const std::optional<SignOutReason>& reason) {
  if (!reason) return TextLine{"Account.Prompt", {}, OBS_TEXT_INFO_NORMAL};
  switch (*reason) {
    case SignOutReason::Expired:
      return TextLine{"Account.Expired", {}, OBS_TEXT_INFO_WARNING};
    case SignOutReason::Blocked:
      return TextLine{"Account.Blocked", {}, OBS_TEXT_INFO_ERROR};
    case SignOutReason::CodeExpired:
      return TextLine{"Account.CodeExpired", {}, OBS_TEXT_INFO_WARNING};
    case SignOutReason::Unreachable:
      return TextLine{"Account.Unreachable", {}, OBS_TEXT_INFO_ERROR};
  }
  // Reached only by a value outside the enumerators. The switch has no default label, so a
  // compiler that checks enum switches can still point out a new reason.
  return TextLine{"Account.Prompt", {}, OBS_TEXT_INFO_NORMAL};
}

}  // namespace

std::optional<client::Plan> shown_plan(const AccountState& account,
                                       const client::SessionStatus& status) {
  // The session goes first because both may hold a plan: with 40 minutes left in the active
  // session and 60 in the account, 40 is shown.
  if (const auto* active = std::get_if<client::SessionStatus::Active>(&status.value))
    return active->plan;
  // The account's plan may itself be empty while it is not known yet; the caller then leaves the
  // plan line out.
  if (const auto* signed_in = account.get<AccountState::SignedIn>()) return signed_in->plan;
  return std::nullopt;
}

AccountRows account_rows(const AccountState& account, const client::SessionStatus& status,
                         const SiteLinks& links) {
  if (const auto* signed_out = account.get<AccountState::SignedOut>())
    return AccountRows{signed_out_line(signed_out->reason), std::nullopt, {AccountButton::SignIn}};
  if (const auto* linking = account.get<AccountState::Linking>()) {
    // Until a code has arrived there is nothing to show or open, so cancelling is the one action
    // offered.
    if (linking->code.empty())
      return AccountRows{TextLine{"Status.Linking", {}, OBS_TEXT_INFO_NORMAL},
                         std::nullopt,
                         {AccountButton::CancelSignIn}};
    return AccountRows{
        TextLine{"Account.Linking",
                 {{"code", html_escape(linking->code)}, {"link", html_escape(links.link_label)}},
                 OBS_TEXT_INFO_NORMAL},
        std::nullopt,
        {AccountButton::OpenLink, AccountButton::CancelSignIn}};
  }
  if (const auto* signed_in = account.get<AccountState::SignedIn>()) {
    AccountRows rows{TextLine{"Account.SignedIn",
                              {{"email", html_escape(signed_in->email)}},
                              OBS_TEXT_INFO_NORMAL,
                              false},
                     std::nullopt,
                     {AccountButton::CheckQuota, AccountButton::SignOut}};
    if (const auto plan = shown_plan(account, status))
      rows.plan = TextLine{"Account.Plan",
                           {{"tier", tier_text(plan->tier)},
                            {"left", format_remaining(whole_seconds(plan->remaining))},
                            {"pricing", html_escape(links.pricing)}},
                           OBS_TEXT_INFO_NORMAL,
                           false};
    return rows;
  }
  // Also the result for a default-constructed AccountState, which build_properties passes when it
  // has no service client. No buttons, as none would have anything to act on.
  return AccountRows{TextLine{"Account.Loading", {}, OBS_TEXT_INFO_NORMAL}, std::nullopt, {}};
}

}  // namespace hushmark::obs
