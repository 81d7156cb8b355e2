/*
 * Handles clicks on the account buttons and maps each AccountButton to its id, texts and handler.
 * OBS passes the FilterState given when the button was added, and the handlers go through it to
 * the service client, or to the session for a quota check while halted. They return false, so the
 * click itself does not make OBS rebuild the view.
 */
#include "src/filter/properties/property_buttons.hpp"

#include <variant>

#include "client/auth/service_client.hpp"
#include "src/filter/filter_state.hpp"
#include "src/lib/guard.hpp"

namespace hushmark::obs {

namespace {

// Runs `call` on the filter's service client, when there are both.
template <class Call>
bool with_service_client(void* data, Call call) noexcept {
  // Each handler is called from OBS's C code, so an exception from the client must end here. The
  // result is false whether the call ran, failed or was skipped.
  return guarded_call(
      [&] {
        auto* state = static_cast<FilterState*>(data);
        // Tested from the outside in, since each pointer is reached through the one before it.
        if (!state || !state->shared || !state->shared->service_client) return false;
        call(*state->shared->service_client);
        return false;
      },
      false);
}

}  // namespace

bool on_sign_in_clicked(obs_properties_t*, obs_property_t*, void* data) noexcept {
  return with_service_client(data, [](client::ServiceClient& c) { c.sign_in(); });
}

bool on_open_link_clicked(obs_properties_t*, obs_property_t*, void* data) noexcept {
  return with_service_client(data, [](client::ServiceClient& c) { c.open_link(); });
}

bool on_cancel_sign_in_clicked(obs_properties_t*, obs_property_t*, void* data) noexcept {
  return with_service_client(data, [](client::ServiceClient& c) { c.cancel_sign_in(); });
}

bool on_sign_out_clicked(obs_properties_t*, obs_property_t*, void* data) noexcept {
  return with_service_client(data, [](client::ServiceClient& c) { c.sign_out(); });
}

// Does not use with_service_client, because a halted session must get its recheck even when there
// is no service client.
bool on_check_quota_clicked(obs_properties_t*, obs_property_t*, void* data) noexcept {
  return guarded_call(
      [&] {
        auto* state = static_cast<FilterState*>(data);
        if (!state) return false;
        // A snapshot, so the session may leave the halted state before the request below reaches
        // it.
        const auto status = state->session.status_snapshot();
        if (std::holds_alternative<client::SessionStatus::Halted>(status.value)) {
          // The halted session owns its quota check; asking the client too would race it.
          state->session.request_quota_recheck();
          return false;
        }
        if (state->shared && state->shared->service_client)
          state->shared->service_client->check_quota();
        return false;
      },
      false);
}

// The records are static, so the returned reference stays valid after the call. A null tooltip key
// means the button gets no tooltip.
const AccountButtonInfo& account_button_info(AccountButton button) {
  static constexpr AccountButtonInfo kSignIn{"sign_in", "Account.SignIn", "Account.SignIn.Tooltip",
                                             on_sign_in_clicked};
  static constexpr AccountButtonInfo kOpenLink{"open_link", "Account.OpenLink", nullptr,
                                               on_open_link_clicked};
  static constexpr AccountButtonInfo kCancel{"cancel_sign_in", "Account.Cancel", nullptr,
                                             on_cancel_sign_in_clicked};
  static constexpr AccountButtonInfo kCheckQuota{"check_quota", "Account.CheckQuota", nullptr,
                                                 on_check_quota_clicked};
  static constexpr AccountButtonInfo kSignOut{"sign_out", "Account.SignOut", nullptr,
                                              on_sign_out_clicked};
  switch (button) {
    case AccountButton::SignIn:
      return kSignIn;
    case AccountButton::OpenLink:
      return kOpenLink;
    case AccountButton::CancelSignIn:
      return kCancel;
    case AccountButton::CheckQuota:
      return kCheckQuota;
    case AccountButton::SignOut:
      return kSignOut;
  }
  // Reached only by a value outside the enumerators; a reference has to refer to some record, and
  // this is the fallback.
  return kSignIn;
}

}  // namespace hushmark::obs
