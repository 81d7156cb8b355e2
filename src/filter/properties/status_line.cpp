/*
 * Turns the account state and the session status into one row: a locale key, placeholder values, a
 * notice kind and a colour. status_line settles the account's passing states first and only then
 * visits the session status with SessionRow, which has one overload per alternative. The row's own
 * key stays unresolved here, while its values are made ready to insert, which is why escaping
 * happens at this stage. status_html is a separate last step that joins a colour to a finished
 * text.
 */
#include "src/filter/properties/status_line.hpp"

#include <fmt/format.h>

#include "src/filter/properties/format_remaining.hpp"
#include "src/filter/properties/html_escape.hpp"
#include "src/lib/locale.hpp"

namespace hushmark::obs {

namespace {

using client::AccountState;
using client::SessionStatus;
namespace colour = status_colour;

// The StatusLine keeps `c` as a view, so the colour must outlive it; the constants passed here
// have static storage.
StatusLine row(const char* key, std::string_view c, obs_text_info_type kind,
               std::vector<FilledPlaceholder> values = {}) {
  return StatusLine{TextLine{key, std::move(values), kind, true}, c};
}

// std::visit compiles only if each alternative of the status has a matching overload, so a new
// status needs a row here.
struct SessionRow {
  std::string_view pricing;

  StatusLine operator()(const SessionStatus::SignedOut&) const {
    return row("Status.SignedOut", colour::kRed, OBS_TEXT_INFO_WARNING);
  }
  StatusLine operator()(const SessionStatus::Disabled&) const {
    return row("Status.Disabled", colour::kGrey, OBS_TEXT_INFO_NORMAL);
  }
  StatusLine operator()(const SessionStatus::Standby&) const {
    return row("Status.Standby", colour::kGrey, OBS_TEXT_INFO_NORMAL);
  }
  StatusLine operator()(const SessionStatus::NoAudio&) const {
    return row("Status.NoAudio", colour::kAmber, OBS_TEXT_INFO_WARNING);
  }
  StatusLine operator()(const SessionStatus::Connecting&) const {
    return row("Status.Connecting", colour::kAmber, OBS_TEXT_INFO_NORMAL);
  }
  StatusLine operator()(const SessionStatus::Active& active) const {
    // The limit itself still counts as enough: 900 s left gives the green row, 899 s the amber
    // one.
    if (active.plan.remaining >= kLowTimeLeft)
      return row("Status.Active", colour::kGreen, OBS_TEXT_INFO_NORMAL);
    return row("Status.ActiveLow", colour::kAmber, OBS_TEXT_INFO_WARNING,
               {{"left", format_remaining(whole_seconds(active.plan.remaining))},
                {"pricing", html_escape(pricing)}});
  }
  StatusLine operator()(const SessionStatus::Retrying& retrying) const {
    return row("Status.Retrying", colour::kRed, OBS_TEXT_INFO_WARNING,
               {{"reason", locale_text(problem_key(retrying.problem))}});
  }
  StatusLine operator()(const SessionStatus::Halted& halted) const {
    // Any halt reason other than DeviceLimit gets the quota row.
    const char* key = halted.reason == client::HaltReason::DeviceLimit ? "Status.DeviceLimit"
                                                                       : "Status.QuotaExhausted";
    return row(key, colour::kRed, OBS_TEXT_INFO_ERROR, {{"pricing", html_escape(pricing)}});
  }
  StatusLine operator()(const SessionStatus::Busy& busy) const {
    return row("Status.Busy", colour::kAmber, OBS_TEXT_INFO_WARNING,
               {{"source", html_escape(busy.holder)}});
  }
};

}  // namespace

const char* problem_key(client::Problem problem) {
  switch (problem) {
    case client::Problem::Offline:
      return "Problem.Offline";
    case client::Problem::ServerUnavailable:
      return "Problem.ServerUnavailable";
    case client::Problem::RecognizerUnavailable:
      return "Problem.RecognizerUnavailable";
    case client::Problem::AccountInUse:
      return "Problem.AccountInUse";
    case client::Problem::RateLimited:
      return "Problem.RateLimited";
  }
  // Reached only by a value outside the listed enumerators.
  return "Problem.Offline";
}

std::uint64_t whole_seconds(std::chrono::nanoseconds remaining) {
  // The cast cuts towards zero, so 59.9 s gives 59. A result of -3 must become 0 before the
  // unsigned conversion, which would otherwise wrap to a huge number.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(remaining).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

StatusLine status_line(const AccountState& account, const SessionStatus& status,
                       std::string_view pricing) {
  if (account.is<AccountState::Loading>())
    return row("Account.Loading", colour::kGrey, OBS_TEXT_INFO_NORMAL);
  if (account.is<AccountState::Linking>())
    return row("Status.Linking", colour::kAmber, OBS_TEXT_INFO_NORMAL);
  return std::visit(SessionRow{pricing}, status.value);
}

// `text` goes in as it is, so its markup stays active and outside text in it must already be
// escaped.
std::string status_html(std::string_view colour, std::string_view text) {
  return fmt::format("<span style='color:{}'>\u25CF</span>&nbsp; {}", colour, text);
}

}  // namespace hushmark::obs
