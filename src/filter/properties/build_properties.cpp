/*
 * Builds the filter's properties view anew on each call, from copies of the account state, session
 * status and settings. With a filter record the status, update and account rows come first, then
 * the preset, video source, guide, advanced group and footer; without one, the rows that need a
 * live filter are left out. Building the view has side effects too, since it may wake a halted
 * session or ask for a missing plan. An owning pointer keeps the properties object until OBS takes
 * it, so an early return or an exception frees it.
 */
#include <memory>
#include <optional>
#include <string>

#include "client/auth/service_client.hpp"
#include "src/filter/filter_state.hpp"
#include "src/filter/properties/account_rows.hpp"
#include "src/filter/properties/delay_text.hpp"
#include "src/filter/properties/filter_get_properties.hpp"
#include "src/filter/properties/html_escape.hpp"
#include "src/filter/properties/property_buttons.hpp"
#include "src/filter/properties/site_links.hpp"
#include "src/filter/properties/status_line.hpp"
#include "src/filter/properties/string_list.hpp"
#include "src/filter/properties/text_line.hpp"
#include "src/filter/properties/update_line.hpp"
#include "src/filter/properties/video_source_list.hpp"
#include "src/filter/settings_keys.hpp"
#include "src/lib/c_string.hpp"
#include "src/lib/guard.hpp"
#include "src/lib/locale.hpp"
#include "src/lib/source_uuid.hpp"
#include "src/plugin/plugin_context_cell.hpp"
#include "version/module_version.hpp"

namespace hushmark::obs {

namespace {

using client::AccountState;
using client::SessionStatus;
namespace key = settings_key;

// Lets PropertiesRef destroy a properties object that was never handed over; release() ends that
// duty once OBS or a parent object owns it.
struct PropertiesDestroyer {
  void operator()(obs_properties_t* props) const noexcept { obs_properties_destroy(props); }
};
using PropertiesRef = std::unique_ptr<obs_properties_t, PropertiesDestroyer>;

// A borrowed pointer, valid only while state.shared keeps its object; null without shared data or
// without a client in it.
client::ServiceClient* service_client_of(const FilterState& state) {
  return state.shared ? state.shared->service_client.get() : nullptr;
}

bool is_halted(const SessionStatus& status) {
  return std::holds_alternative<SessionStatus::Halted>(status.value);
}

// What a look at the view sets going: a halted session looks at its quota again, and a signed-in
// account whose plan is not known yet asks for it (debounced, so rebuilds do not flood).
void nudge(const FilterState& state, client::ServiceClient* service) {
  // Returns after waking, so that the account is not asked for its quota alongside the halted
  // session, which checks its own.
  if (is_halted(state.session.status_snapshot())) {
    state.session.wake();
    return;
  }
  if (!service) return;
  // Kept in a local because signed_in points into it.
  const AccountState account = service->account_state();
  if (const auto* signed_in = account.get<AccountState::SignedIn>(); signed_in && !signed_in->plan)
    service->check_quota_debounced();
}

// Accepts a null property, so callers can pass on the result of an OBS add function unchecked. The
// temporary string may die after the call, as OBS keeps its own copy.
void set_long_description(obs_property_t* p, const char* key) {
  if (p) obs_property_set_long_description(p, to_c_string(locale_text(key)).c_str());
}

// Adds `group` (destroyed when OBS does not take it).
void add_group(obs_properties_t* props, const char* name, const char* label_key,
               PropertiesRef group) {
  // On success the parent properties own the group, and destroying it here as well would free it
  // twice. On failure the reference still owns it and destroys it on return.
  if (obs_properties_add_group(props, name, to_c_string(locale_text(label_key)).c_str(),
                               OBS_GROUP_NORMAL, group.get()))
    (void)group.release();
}

void add_account_group(obs_properties_t* props, FilterState* state, const AccountRows& rows) {
  PropertiesRef group(obs_properties_create());
  if (!group) return;
  add_text_line(group.get(), "account_info", rows.info);
  if (rows.plan) add_text_line(group.get(), "plan_info", *rows.plan);
  for (AccountButton button : rows.buttons) {
    const AccountButtonInfo& info = account_button_info(button);
    // OBS hands state back to the click handler as its data pointer, and the handlers cast it to
    // FilterState, so exactly this type must be passed.
    obs_property_t* p = obs_properties_add_button2(group.get(), info.id,
                                                   to_c_string(locale_text(info.label_key)).c_str(),
                                                   info.handler, state);
    if (info.tooltip_key) set_long_description(p, info.tooltip_key);
  }
  add_group(props, "account", "Account.Title", std::move(group));
}

void add_choice_list(obs_properties_t* props, const char* name, const char* label_key,
                     std::span<const Choice> choices, const char* tooltip_key) {
  obs_property_t* p =
      add_string_list_property(props, name, locale_text(label_key), list_items(choices));
  // The tooltip is optional: the censor mode list passes null.
  if (tooltip_key) set_long_description(p, tooltip_key);
}

void add_video_source_list(obs_properties_t* props, FilterState* state,
                           const std::string& configured, const std::string& delay) {
  const std::vector<SourceEntry> sources = async_video_sources();
  if (!video_source_list_shown(sources, configured)) return;
  std::optional<std::string> parent_uuid;
  if (state && state->parent) {
    // The source reference lives only for this statement; parent_uuid keeps a string of its own,
    // so the parent is not held while the list is built.
    if (SourceRef parent = parent_source(*state->parent)) parent_uuid = source_uuid(parent.get());
  }
  obs_property_t* p =
      add_string_list_property(props, key::kVideoSource, locale_text("Video.Source"),
                               video_source_items(sources, parent_uuid, configured));
  // Not set_long_description, because this text has the delay filled in.
  if (p)
    obs_property_set_long_description(
        p, to_c_string(locale_text_fmt("Video.Source.Tooltip", {{"delay", delay}})).c_str());
}

void add_advanced_group(obs_properties_t* props) {
  PropertiesRef group(obs_properties_create());
  if (!group) return;
  // Grouping affects the layout only: OBS stores the values of a normal group's members directly
  // in the filter's settings, under the same keys as ungrouped ones.
  obs_properties_t* g = group.get();
  add_choice_list(g, key::kLanguage, "Censor.Language", language_choices(),
                  "Censor.Language.Tooltip");
  add_choice_list(g, key::kCensorMode, "Censor.Mode", censor_mode_choices(), nullptr);
  // The 0.1 step matches the single decimal delay_text prints, so a delay chosen here, such as
  // 2.5, is quoted elsewhere without rounding.
  obs_property_t* delay = obs_properties_add_float_slider(
      g, key::kDelaySecs, to_c_string(locale_text("Censor.Delay")).c_str(), kMinDelaySecs,
      kMaxDelaySecs, 0.1);
  if (delay) {
    obs_property_float_set_suffix(delay, to_c_string(locale_text("Unit.Seconds")).c_str());
    set_long_description(delay, "Censor.Delay.Tooltip");
  }
  add_choice_list(g, key::kActiveWhen, "Censor.Activity", active_when_choices(),
                  "Censor.Activity.Tooltip");
  add_choice_list(g, key::kUnchecked, "Censor.Unchecked", unchecked_choices(),
                  "Censor.Unchecked.Tooltip");
  // The two null arguments are a file filter and a default path, which a list of plain strings
  // does not use.
  set_long_description(
      obs_properties_add_editable_list(g, key::kCustomWords,
                                       to_c_string(locale_text("Censor.CustomWords")).c_str(),
                                       OBS_EDITABLE_LIST_TYPE_STRINGS, nullptr, nullptr),
      "Censor.CustomWords.Tooltip");
  set_long_description(
      obs_properties_add_editable_list(g, key::kAllowedWords,
                                       to_c_string(locale_text("Censor.AllowedWords")).c_str(),
                                       OBS_EDITABLE_LIST_TYPE_STRINGS, nullptr, nullptr),
      "Censor.AllowedWords.Tooltip");
  add_group(props, "advanced", "Advanced.Title", std::move(group));
}

void add_update_line(obs_properties_t* props) {
  const PluginContext& context = plugin_context();
  // The slot is looked at only once the context is known to be present; without either, or when
  // update_line has nothing to tell, the view simply has no update row.
  if (!context.present() || !context.update_slot) return;
  if (const auto line = update_line(context.update_slot->load()))
    add_text_line(props, "update", *line);
}

}  // namespace

// The caller owns the result and must destroy it; for the callback that is OBS.
obs_properties_t* build_properties(FilterState* state) {
  PropertiesRef props(obs_properties_create());
  if (!props) return nullptr;
  obs_properties_t* p = props.get();

  // These values stand when there is no filter record: no configured source, empty links and a
  // zero delay, which a video source tooltip would then quote as 0.0.
  std::string configured_video;
  std::chrono::nanoseconds delay{0};
  SiteLinks links;
  if (state) {
    client::ServiceClient* service = service_client_of(*state);
    nudge(*state, service);
    // Status and account are each copied once and used for both the status line and the account
    // rows, so the two cannot disagree because of a change in between.
    const SessionStatus status = state->session.status_snapshot();
    // Without a service client (no plug-in context) the account never gets past loading.
    const AccountState account = service ? service->account_state() : AccountState{};
    links =
        site_links(service ? std::string_view(service->endpoints().site_url) : std::string_view(),
                   english_site.load());

    const StatusLine status_row = status_line(account, status, links.pricing);
    add_info_text(p, "status", status_html(status_row.colour, line_text(status_row.line)),
                  status_row.line.info_type, status_row.line.word_wrap);
    add_update_line(p);
    add_account_group(p, state, account_rows(account, status, links));

    // A copy, so the settings lock is already released when the OBS calls below run.
    const FilterSettings settings = settings_snapshot(*state);
    configured_video = settings.video_source;
    delay = settings.delay;
  }
  const std::string delay_shown = delay_text(delay);

  add_choice_list(p, key::kPreset, "Censor.Preset", preset_choices(), "Censor.Preset.Tooltip");
  add_video_source_list(p, state, configured_video, delay_shown);
  if (state)
    add_info_text(p, "test_guide",
                  "<b>" + locale_text("TestGuide.Title") + "</b><br>" +
                      locale_text_fmt("TestGuide.Steps", {{"delay", delay_shown}}),
                  OBS_TEXT_INFO_NORMAL, true);
  // The callback looks the advanced group up by name when it runs, so it can be set before the
  // group is added. OBS runs modified callbacks when it applies the settings to a new view, which
  // gives the group its first visibility.
  obs_property_t* show_advanced = obs_properties_add_bool(
      p, key::kShowAdvanced, to_c_string(locale_text("Advanced.Show")).c_str());
  if (show_advanced) obs_property_set_modified_callback(show_advanced, on_show_advanced_modified);
  add_advanced_group(p);
  if (state)
    add_info_text(p, "about",
                  locale_text_fmt("Footer.About",
                                  {{"version", kModuleVersion}, {"help", html_escape(links.help)}}),
                  OBS_TEXT_INFO_NORMAL, true);
  return props.release();
}

// The guard keeps exceptions from reaching OBS's C code. The cast gives the fallback the same type
// as the lambda's result.
obs_properties_t* filter_get_properties(void* data) noexcept {
  return guarded_call([&] { return build_properties(static_cast<FilterState*>(data)); },
                      static_cast<obs_properties_t*>(nullptr));
}

bool on_show_advanced_modified(obs_properties_t* props, obs_property_t*,
                               obs_data_t* settings) noexcept {
  return guarded_call(
      [&] {
        // Missing settings count as false and hide the group; without props there is nothing to
        // change, yet a refresh is still requested.
        const bool shown = settings && obs_data_get_bool(settings, key::kShowAdvanced);
        if (obs_property_t* group = props ? obs_properties_get(props, "advanced") : nullptr)
          obs_property_set_visible(group, shown);
        return true;
      },
      true);
}

}  // namespace hushmark::obs
