#pragma once
// What the account group shows for an account state: its information line, the plan line and
// the buttons, in order.

#include <optional>
#include <string_view>
#include <vector>

#include "client/auth/account_state.hpp"
#include "client/session/session_status.hpp"
#include "src/filter/properties/site_links.hpp"
#include "src/filter/properties/text_line.hpp"

namespace hushmark::obs {

enum class AccountButton { SignIn, OpenLink, CancelSignIn, CheckQuota, SignOut };

struct AccountRows {
  TextLine info;
  std::optional<TextLine> plan;
  std::vector<AccountButton> buttons;
};

// The plan shown: the live session's while it is Active (its time counting down), else the
// account's, else none.
std::optional<client::Plan> shown_plan(const client::AccountState& account,
                                       const client::SessionStatus& status);

AccountRows account_rows(const client::AccountState& account, const client::SessionStatus& status,
                         const SiteLinks& links);

}  // namespace hushmark::obs
