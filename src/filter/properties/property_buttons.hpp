#pragma once
// The account buttons and their handlers. OBS calls each with the filter's record as the
// button's data; none of them asks OBS to rebuild the view (the status change does).

#include <obs-properties.h>

#include "src/filter/properties/account_rows.hpp"

namespace hushmark::obs {

bool on_sign_in_clicked(obs_properties_t* props, obs_property_t* property, void* data) noexcept;
bool on_open_link_clicked(obs_properties_t* props, obs_property_t* property, void* data) noexcept;
bool on_cancel_sign_in_clicked(obs_properties_t* props, obs_property_t* property,
                               void* data) noexcept;
bool on_sign_out_clicked(obs_properties_t* props, obs_property_t* property, void* data) noexcept;
// While the session is halted, makes it ask for its quota itself; else asks the service client.
bool on_check_quota_clicked(obs_properties_t* props, obs_property_t* property, void* data) noexcept;

struct AccountButtonInfo {
  const char* id;
  const char* label_key;
  const char* tooltip_key;  // null when the button has no long description
  obs_property_clicked_t handler;
};

const AccountButtonInfo& account_button_info(AccountButton button);

}  // namespace hushmark::obs
