#pragma once
// Which status the properties' first line shows, in which colour and as which kind of notice.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/auth/account_state.hpp"
#include "client/session/session_status.hpp"
#include "src/filter/properties/text_line.hpp"

namespace hushmark::obs::status_colour {
inline constexpr std::string_view kGreen = "#2ea043";
inline constexpr std::string_view kAmber = "#d29922";
inline constexpr std::string_view kRed = "#e5534b";
inline constexpr std::string_view kGrey = "#8b949e";
}  // namespace hushmark::obs::status_colour

namespace hushmark::obs {

// Below this much time left the live status warns.
inline constexpr std::chrono::seconds kLowTimeLeft{900};

struct StatusLine {
  TextLine line;
  std::string_view colour;
};

// The first matching row: the account while it loads or links, else the session's status.
// `pricing` is the pricing page, not yet escaped.
StatusLine status_line(const client::AccountState& account, const client::SessionStatus& status,
                       std::string_view pricing);

// The locale key of a problem's reason text.
const char* problem_key(client::Problem problem);

// "<span style='color:{colour}'>●</span>&nbsp; {text}"
std::string status_html(std::string_view colour, std::string_view text);

// Whole seconds of a plan's time left, none below zero.
std::uint64_t whole_seconds(std::chrono::nanoseconds remaining);

}  // namespace hushmark::obs
