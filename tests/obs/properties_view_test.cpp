// The properties view built inside a real libobs for a filter record made of real parts: a
// session handle over a status cell the test sets, and a service client against the loopback
// fake service, driven into each account state by real sign-in flows and service answers.

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/auth/memory_session_store.hpp"
#include "client/auth/service_client.hpp"
#include "src/filter/filter_state.hpp"
#include "src/filter/properties/filter_get_properties.hpp"
#include "src/filter/properties/property_buttons.hpp"
#include "src/filter/properties/string_list.hpp"
#include "src/filter/properties/video_source_list.hpp"
#include "src/lib/source_uuid.hpp"
#include "src/plugin/plugin_context_cell.hpp"
#include "tests/client/auth/gated_session_store.hpp"
#include "tests/obs/properties_fixture.hpp"
#include "tests/obs/video_source_harness.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/runtime_test.hpp"
#include "tests/support/service_client_setup.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_jwt.hpp"

namespace hushmark::obs {
namespace {

using namespace properties_test;
using testing::poll_pending;
using testing::status_response;

// An expiry so far ahead that the sign-in code cannot run out by the clock during a test; the code
// ends only when the scripted service says so.
constexpr const char* kFar = "2100-01-01T00:00:00Z";
// The pricing link expected in the views, in the form without "/en", which SetUp selects by
// clearing english_site.
constexpr const char* kPricing = "https://site.test/pricing#obs";

// The process's plug-in context, which the view forces, is built against a loopback service
// whose update feed has nothing, with its files in a folder of its own.
class PluginContextEnvironment : public ::testing::Environment {
 public:
  // googletest runs this before the first test, and so before any view can force the context to be
  // built from these variables. The service has to start first, because its origin goes into them.
  void SetUp() override {
    auto service = testing::FakeService::create();
    ASSERT_TRUE(service) << service.error();
    service_ = std::move(*service);
    const std::string site = service_->origin();
    env_.clear_proxy_and_certificates()
        .unset("HUSHMARK_DEV")
        .set("HUSHMARK_SITE_URL", site)
        .set("HUSHMARK_API_URL", site + std::string(testing::kApiPrefix))
        .set("HUSHMARK_WS_URL", "ws://127.0.0.1:1/ws")
        .set("HUSHMARK_SESSION_FILE", files_.file("session.json"))
        .set("XDG_CONFIG_HOME", files_.path().string());
  }

 private:
  // These are kept as members, and not released in a TearDown, because the context built from them
  // belongs to the whole process. Members are destroyed in reverse order, so the folder goes last.
  testing::TempDir files_;
  testing::EnvGuard env_;
  std::unique_ptr<testing::FakeService> service_;
};

// The call runs while the program's static objects are initialised, and googletest takes ownership
// of the object. The variable exists only to make that call happen.
[[maybe_unused]] auto* const kPluginEnvironment =
    ::testing::AddGlobalTestEnvironment(new PluginContextEnvironment);

// Destroying a view also frees its properties and the contents of its groups, so a pointer taken
// from a view ends with it and has to be fetched again after a rebuild.
struct PropertiesDestroyer {
  void operator()(obs_properties_t* props) const noexcept { obs_properties_destroy(props); }
};
using Props = std::unique_ptr<obs_properties_t, PropertiesDestroyer>;

// Walks one level in the order the properties were added. A group counts as one name; its contents
// are listed by calling this on group_of.
std::vector<std::string> names_of(obs_properties_t* props) {
  std::vector<std::string> names;
  for (obs_property_t* p = obs_properties_first(props); p; obs_property_next(&p))
    names.emplace_back(obs_property_name(p));
  return names;
}

// libobs gives a null pointer for a text that was never set, and building a std::string from null
// is undefined.
std::string text_of(const char* text) {
  return text ? text : "";
}

// An absent property reads as an empty text, so the comparison in the test fails with a message
// where a null pointer would otherwise be passed on.
std::string description(obs_property_t* p) {
  return p ? text_of(obs_property_description(p)) : "";
}
std::string long_description(obs_property_t* p) {
  return p ? text_of(obs_property_long_description(p)) : "";
}

}  // namespace

// The unnamed namespace is closed around this function because googletest finds PrintTo by
// argument-dependent lookup, which does not look into an unnamed namespace nested in that of the
// type.
void PrintTo(const ListItem& item, std::ostream* os) {
  *os << "(" << item.label << ", " << item.value << ")";
}

namespace {

// Pairs each label with its stored value, in list order, so that one comparison covers texts,
// values and order.
std::vector<ListItem> items_of(obs_property_t* p) {
  std::vector<ListItem> items;
  for (size_t i = 0; i < obs_property_list_item_count(p); ++i)
    items.push_back(ListItem{text_of(obs_property_list_item_name(p, i)),
                             text_of(obs_property_list_item_string(p, i))});
  return items;
}

// The returned contents belong to the view and must not be destroyed separately. Null when the
// view has no such property.
obs_properties_t* group_of(obs_properties_t* props, const char* name) {
  obs_property_t* p = obs_properties_get(props, name);
  return p ? obs_property_group_content(p) : nullptr;
}

// One information text as a test checks it.
struct Info {
  std::string text;
  // The defaults are the usual case, so an expectation that gives only a text also requires a
  // normal, wrapped line.
  obs_text_info_type kind = OBS_TEXT_INFO_NORMAL;
  bool wrap = true;
  friend bool operator==(const Info&, const Info&) = default;
};

void PrintTo(const Info& info, std::ostream* os) {
  *os << "Info{" << info.text << ", kind " << info.kind << ", wrap " << info.wrap << "}";
}

// Gives nothing for an absent row, which lets a test tell that from a row with an empty text. The
// type checks are non-fatal because googletest's fatal ones cannot be used in a function that
// returns a value.
std::optional<Info> info_of(obs_properties_t* props, const char* name) {
  obs_property_t* p = props ? obs_properties_get(props, name) : nullptr;
  if (!p) return std::nullopt;
  EXPECT_EQ(obs_property_get_type(p), OBS_PROPERTY_TEXT) << name;
  EXPECT_EQ(obs_property_text_type(p), OBS_TEXT_INFO) << name;
  return Info{description(p), obs_property_text_info_type(p), obs_property_text_info_word_wrap(p)};
}

// Writes the markup out by hand and does not call status_html, so that a change in that function
// shows up as a difference in the view.
std::string status_text(std::string_view colour, std::string_view text) {
  return "<span style='color:" + std::string(colour) + "'>\u25CF</span>&nbsp; " + std::string(text);
}

// The view while the account is not known yet: the status says so, and the account group has
// only its text.
void expect_account_loading(obs_properties_t* props) {
  EXPECT_EQ(info_of(props, "status"), (Info{status_text("#8b949e", "Loading your account…")}));
  // The exact list matters: while the account is loading there must be neither a sign-in nor a
  // sign-out button.
  EXPECT_EQ(names_of(group_of(props, "account")), std::vector<std::string>{"account_info"});
}

// A source kind with synchronous video only, which the video list must pass over.
void register_sync_video_type() {
  // Several tests call this in one process, and libobs refuses a second source kind with the same
  // id; the static runs the registration once.
  static const bool registered = [] {
    obs_source_info info{};
    info.id = "hushmark_test_sync_video";
    info.type = OBS_SOURCE_TYPE_INPUT;
    // Without the asynchronous flag this is a source that draws itself when rendered, unlike those
    // the list offers.
    info.output_flags = OBS_SOURCE_VIDEO;
    info.get_name = [](void*) { return "sync video"; };
    // libobs takes a null result as a failed creation. The pointer is only a non-null token, which
    // none of the callbacks dereferences.
    info.create = [](obs_data_t*, obs_source_t*) -> void* { return reinterpret_cast<void*>(1); };
    info.destroy = [](void*) {};
    info.video_render = [](void*, gs_effect_t*) {};
    // libobs does not register a synchronous video input that lacks the two size callbacks.
    info.get_width = [](void*) -> uint32_t { return 16; };
    info.get_height = [](void*) -> uint32_t { return 16; };
    obs_register_source(&info);
    return true;
  }();
  (void)registered;
}

// The handlers of the account group's buttons.
constexpr obs_property_clicked_t kAccountButtonHandlers[] = {
    on_sign_in_clicked, on_open_link_clicked, on_cancel_sign_in_clicked, on_sign_out_clicked,
    on_check_quota_clicked};

// A test first scripts the service's answers, then starts the client, then makes the filter
// record, and last builds the view. The status cell, wake signal and recheck flag are the
// fixture's own and are handed to the record's session handle, so a test can play the session and
// see what the view asks of it.
class PropertiesView : public PropertiesTest<testing::RuntimeTest> {
 public:  // the cases of a table drive the fixture
  void SetUp() override {
    PropertiesTest::SetUp();
    // A fatal failure in the inherited SetUp only returns from that function, so it has to be
    // checked for here.
    if (HasFatalFailure()) return;
    // A flag outside the fixture that decides whether links get "/en". TearDown sets it back to
    // true.
    english_site.store(false);
    auto service = testing::FakeService::create();
    ASSERT_TRUE(service) << service.error();
    service_ = std::move(*service);
    auto api = testing::make_test_api(fake());
    ASSERT_TRUE(api);
    api_ = *api;
    store_ = std::make_shared<client::MemorySessionStore>();
    // Keeps the sign-in flows short, since the client asks for the result of a device code at this
    // interval.
    options_.poll_interval = 30ms;
  }

  // The record holds a share of the client, so it goes first, then the fixture's own share, and
  // only then the runtime that the client was started on. The service stays until the next SetUp
  // or the end of the fixture, so it outlives them.
  void TearDown() override {
    state_.reset();
    client_.reset();
    RuntimeTest::TearDown();
    english_site.store(true);
  }

  testing::FakeApi fake() { return testing::FakeApi{*service_}; }

  // The opener stores the links where a real one would start a browser. The lock is needed because
  // the client may call it from a thread other than the test's.
  client::ServiceClient* start_client() {
    client_ = testing::start_service_client(*runtime_, api_,
                                            {.store = store_,
                                             .opener =
                                                 [this](const std::string& link) {
                                                   std::lock_guard lock(opened_mutex_);
                                                   opened_.push_back(link);
                                                 },
                                             .options = options_});
    return client_.get();
  }

  // The filter record around the client (none when no client was started).
  FilterState& make_state() {
    // The record copies client_ as it is now, so a client has to be started before this is called.
    // With none started the copy is null, which is how a test gets a record without a client.
    auto shared = std::make_shared<client::PluginShared>();
    shared->service_client = client_;
    // The session handle shares the fixture's status cell, wake signal and flag, with no session
    // running behind it. Of the configuration channel only the sending half is kept.
    state_.reset(new FilterState{
        .source = nullptr,
        .parent = std::make_shared<ParentSlot>(),
        .audio = nullptr,
        .config_tx = client::make_channel<AudioConfig>(4).first,
        .session = client::SessionHandle(
            client::LatestValueSender<client::SessionConfig>(client::SessionConfig{}), status_,
            wake_, quota_recheck_, client::CancellationToken{}),
        .settings_lock{},
        .settings{},
        .entry_lock{},
        .entry{},
        .shared = std::move(shared),
    });
    return *state_;
  }

  // Passes null when no record has been made, which gives the view without status and account. The
  // result is a snapshot: later changes of status or account show only in a new one.
  Props build() { return Props(build_properties(state_.get())); }

  bool wait_for(testing::AccountCondition predicate, std::chrono::milliseconds limit = 5s) {
    return run(testing::account_reaches(*client_, std::move(predicate), limit));
  }
  // Compares the whole state with its contents, so SignedOut without a reason does not match one
  // that carries Expired.
  bool wait_for_state(const AccountState& wanted) {
    return wait_for([wanted](const AccountState& s) { return s == wanted; });
  }

  // A signed-in client restored from a saved session; the quota answers as scripted before.
  void sign_in_by_restore(std::string email) {
    // The saved session and the refresh answer must both be in place before the client starts,
    // since it reads the store and calls the service by itself.
    ASSERT_TRUE(store_->save({"saved-refresh-token", email}));
    fake().refresh_ok(testing::make_token_with_lifetime(1000, 3600, "view"), "next-refresh");
    start_client();
  }

  // Signed in by restoring, until the quota's answer has given the account its plan.
  bool sign_in_with_plan(const std::string& email, const std::string& tier, double seconds) {
    // The quota is scripted first because the client asks for it as soon as it is signed in.
    fake().quota_ok(email, tier, seconds, 0);
    sign_in_by_restore(email);
    // A fatal failure in the helper returns only from the helper. Without this check the wait
    // would go on to use a client that was never started.
    return !HasFatalFailure() && wait_for(testing::shows_plan);
  }

  // A client with no saved session, until it says so.
  bool start_signed_out() {
    // The store is empty, so the client settles in the signed-out state without sending anything
    // to the service.
    start_client();
    return wait_for_state(AccountState::SignedOut{});
  }

  // A client whose saved session the service answers with `refresh`.
  void restore_answered(testing::ScriptedResponse refresh) {
    ASSERT_TRUE(store_->save({"saved-refresh-token", "e@x"}));
    // The answer to the refresh decides the state that follows: 401 leads to Expired and 403 to
    // Blocked in the tests below.
    fake().refresh(std::move(refresh));
    start_client();
  }

  // The view of a fresh filter record whose session shows `status`.
  Props view_with_status(const SessionStatus& status) {
    make_state();
    // The status must be set before the build, which reads it once.
    status_->set(status);
    return build();
  }

  // Waits until no task of the client is left (each holds a share of it, beside the fixture's
  // and the filter record's): what a task would have asked of the service has then been asked.
  bool wait_until_tasks_end(std::chrono::milliseconds limit = 5s) {
    // With a record made, the fixture and the record hold two shares, so a count of 3 means that
    // one task is still at work. Without a client the count is 0 and the wait ends at once.
    const long own = 1 + (state_ ? 1 : 0);
    const auto until = std::chrono::steady_clock::now() + limit;
    while (client_.use_count() > own) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  std::vector<std::string> opened() {
    // Returns a copy made under the lock, so a test can look at it while the client goes on adding
    // links.
    std::lock_guard lock(opened_mutex_);
    return opened_;
  }

  std::unique_ptr<testing::FakeService> service_;
  std::shared_ptr<client::Api> api_;
  std::shared_ptr<client::SessionStore> store_;
  client::ServiceClientOptions options_;
  std::shared_ptr<client::ServiceClient> client_;
  client::SharedStatusCell status_ = std::make_shared<client::StatusCell>();
  client::WakeSignal wake_;
  std::shared_ptr<std::atomic<bool>> quota_recheck_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<FilterState> state_;
  std::mutex opened_mutex_;
  std::vector<std::string> opened_;
};

// The last check needs a process in which no view has yet been built for a filter record, since
// such a view forces the plug-in context. This test therefore has to run before those that do so.
TEST_F(PropertiesView, WithoutAFilterRecordOnlyTheSettingsAreShown) {
  // Lets libobs finish destroying sources released by earlier tests, so that none of them can
  // bring a video_source row into the exact list below.
  testing::wait_for_destruction();
  Props props(filter_get_properties(nullptr));
  ASSERT_TRUE(props);
  EXPECT_EQ(names_of(props.get()),
            (std::vector<std::string>{"preset", "show_advanced", "advanced"}));

  obs_property_t* preset = obs_properties_get(props.get(), "preset");
  EXPECT_EQ(obs_property_get_type(preset), OBS_PROPERTY_LIST);
  EXPECT_EQ(obs_property_list_type(preset), OBS_COMBO_TYPE_LIST);
  EXPECT_EQ(obs_property_list_format(preset), OBS_COMBO_FORMAT_STRING);
  EXPECT_EQ(description(preset), "Words to censor");
  // The texts and values of the choices are pinned in the tests of list_items; here it is enough
  // that the view shows that same list.
  EXPECT_EQ(items_of(preset), list_items(preset_choices()));
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(long_description(preset).rfind("Which words the service flags", 0), 0u);

  obs_property_t* show = obs_properties_get(props.get(), "show_advanced");
  EXPECT_EQ(obs_property_get_type(show), OBS_PROPERTY_BOOL);
  EXPECT_EQ(description(show), "Show advanced settings");

  obs_property_t* advanced = obs_properties_get(props.get(), "advanced");
  EXPECT_EQ(obs_property_get_type(advanced), OBS_PROPERTY_GROUP);
  EXPECT_EQ(obs_property_group_type(advanced), OBS_GROUP_NORMAL);
  EXPECT_EQ(description(advanced), "Advanced settings");
  obs_properties_t* group = obs_property_group_content(advanced);
  EXPECT_EQ(names_of(group),
            (std::vector<std::string>{"language", "censor_mode", "delay_secs", "active_when",
                                      "unchecked", "custom_words", "allowed_words"}));
  const struct {
    const char* name;
    const char* label;
    std::vector<ListItem> items;
    // Says whether the list has a tooltip. Both answers are checked, so a tooltip added to
    // censor_mode fails as well as one lost from another list.
    bool tooltip;
  } lists[] = {
      {"language", "Speech language", list_items(language_choices()), true},
      {"censor_mode", "Censor with", list_items(censor_mode_choices()), false},
      {"active_when", "Active", list_items(active_when_choices()), true},
      {"unchecked", "Audio not yet checked", list_items(unchecked_choices()), true},
  };
  for (const auto& l : lists) {
    obs_property_t* p = obs_properties_get(group, l.name);
    SCOPED_TRACE(l.name);
    EXPECT_EQ(obs_property_get_type(p), OBS_PROPERTY_LIST);
    EXPECT_EQ(description(p), l.label);
    EXPECT_EQ(items_of(p), l.items);
    EXPECT_EQ(long_description(p).empty(), !l.tooltip);
  }
  obs_property_t* delay = obs_properties_get(group, "delay_secs");
  EXPECT_EQ(obs_property_get_type(delay), OBS_PROPERTY_FLOAT);
  EXPECT_EQ(obs_property_float_type(delay), OBS_NUMBER_SLIDER);
  // The range and step fit the delay's text, which has one decimal: each position from 2.0 to 10.0
  // can be shown exactly.
  EXPECT_DOUBLE_EQ(obs_property_float_min(delay), 2.0);
  EXPECT_DOUBLE_EQ(obs_property_float_max(delay), 10.0);
  EXPECT_DOUBLE_EQ(obs_property_float_step(delay), 0.1);
  EXPECT_EQ(text_of(obs_property_float_suffix(delay)), " s");
  EXPECT_EQ(description(delay), "Audio delay");
  EXPECT_FALSE(long_description(delay).empty());
  for (const char* name : {"custom_words", "allowed_words"}) {
    obs_property_t* p = obs_properties_get(group, name);
    EXPECT_EQ(obs_property_get_type(p), OBS_PROPERTY_EDITABLE_LIST) << name;
    EXPECT_EQ(obs_property_editable_list_type(p), OBS_EDITABLE_LIST_TYPE_STRINGS) << name;
    EXPECT_EQ(text_of(obs_property_editable_list_filter(p)), "") << name;
    EXPECT_FALSE(long_description(p).empty()) << name;
  }
  EXPECT_EQ(description(obs_properties_get(group, "custom_words")), "Extra words to censor");
  EXPECT_EQ(description(obs_properties_get(group, "allowed_words")), "Words never to censor");
  // Building the view for no filter does not build the plug-in context.
  EXPECT_EQ(built_plugin_context(), nullptr);
}

// Goes through libobs's own "modified" call first, which proves that the handler is attached to
// the checkbox, and then calls the handler directly for the arguments libobs would not give.
TEST_F(PropertiesView, TheAdvancedGroupFollowsTheSetting) {
  Props props(build_properties(nullptr));
  ASSERT_TRUE(props);
  obs_property_t* show = obs_properties_get(props.get(), "show_advanced");
  obs_property_t* advanced = obs_properties_get(props.get(), "advanced");
  DataRef settings(obs_data_create());
  obs_data_set_bool(settings.get(), "show_advanced", true);
  // True tells OBS to redraw the properties, which it has to do for the group to appear or go.
  EXPECT_TRUE(obs_property_modified(show, settings.get()));
  EXPECT_TRUE(obs_property_visible(advanced));
  obs_data_set_bool(settings.get(), "show_advanced", false);
  EXPECT_TRUE(obs_property_modified(show, settings.get()));
  EXPECT_FALSE(obs_property_visible(advanced));
  // The group was hidden by the step before, so it is shown again first; otherwise a handler that
  // did nothing with null settings would pass.
  obs_property_set_visible(advanced, true);
  EXPECT_TRUE(on_show_advanced_modified(props.get(), show, nullptr));
  EXPECT_FALSE(obs_property_visible(advanced));
  // Without properties there is no group to change, but the answer stays the same.
  EXPECT_TRUE(on_show_advanced_modified(nullptr, show, settings.get()));
}

TEST_F(PropertiesView, StatusLineForEverySessionStatus) {
  // The account must be past loading and linking, or its own line would take the place of the
  // session's in each row.
  ASSERT_TRUE(sign_in_with_plan("e@x.test", "pro", 7200));
  ASSERT_TRUE(wait_for([](const AccountState& s) { return s.is<AccountState::SignedIn>(); }));
  make_state();
  // The link as the locale text builds it around the pricing address, which has no character that
  // escaping would change.
  const std::string add_time = "<a href='" + std::string(kPricing) + "'>Add time</a>";
  const struct {
    const char* name;
    SessionStatus status;
    Info info;
  } cases[] = {
      {"signed out",
       {SessionStatus::SignedOut{}},
       {status_text("#e5534b", "Sign in below to start censoring."), OBS_TEXT_INFO_WARNING}},
      {"disabled",
       {SessionStatus::Disabled{}},
       {status_text("#8b949e", "The filter is disabled.")}},
      {"standby",
       {SessionStatus::Standby{}},
       {status_text("#8b949e",
                    "Standing by: censoring starts when this source is on air and not muted.")}},
      {"no audio",
       {SessionStatus::NoAudio{}},
       {status_text("#d29922", "No audio from this source."), OBS_TEXT_INFO_WARNING}},
      {"connecting",
       {SessionStatus::Connecting{}},
       {status_text("#d29922", "Connecting to the recognition service…")}},
      {"active",
       {SessionStatus::Active{Plan{"pro", 3600s}}},
       {status_text("#2ea043", "Censoring is on.")}},
      // Counting down from the moment it is stored: 10 min still for the next 30 s.
      {"active, little left",
       {SessionStatus::Active{Plan{"pro", 630s}}},
       {status_text("#d29922", "Censoring is on, 10 min left. " + add_time),
        OBS_TEXT_INFO_WARNING}},
      {"retrying",
       {SessionStatus::Retrying{Problem::AccountInUse}},
       {status_text("#e5534b",
                    "Connection problem: your account is in use on another device. Retrying…"),
        OBS_TEXT_INFO_WARNING}},
      {"quota exhausted",
       {SessionStatus::Halted{HaltReason::QuotaExhausted}},
       {status_text("#e5534b",
                    "Your recognition time is used up. " + add_time + " to go on censoring."),
        OBS_TEXT_INFO_ERROR}},
      {"device limit",
       {SessionStatus::Halted{HaltReason::DeviceLimit}},
       {status_text("#e5534b", "Your plan's device limit is reached. <a href='" +
                                   std::string(kPricing) +
                                   "'>Upgrade your plan</a> to use this device."),
        OBS_TEXT_INFO_ERROR}},
      {"busy",
       {SessionStatus::Busy{"<Mic>"}},
       {status_text("#d29922",
                    "Paused: the filter on “&lt;Mic&gt;” is censoring. Only one filter can be "
                    "live at a time."),
        OBS_TEXT_INFO_WARNING}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    status_->set(c.status);
    // A new view is needed for each row, because one already built keeps the text it was built
    // with.
    Props props = build();
    ASSERT_TRUE(props);
    // The status must be the topmost row, whatever else the view holds.
    EXPECT_EQ(names_of(props.get()).front(), "status");
    EXPECT_EQ(info_of(props.get(), "status"), c.info);
  }
}

TEST_F(PropertiesView, AHaltedSessionIsWokenByEveryRebuildAndNoQuotaIsAsked) {
  // Signed in, the quota failing, so the account's plan stays unknown.
  fake().quota(status_response(503));
  sign_in_by_restore("e@x.test");
  // Signed in with no plan is the state in which a rebuild would normally ask for the quota, so
  // the halted session is the only thing holding the request back.
  ASSERT_TRUE(wait_for_state(AccountState::SignedIn{"e@x.test", std::nullopt}));
  ASSERT_TRUE(service_->wait_for_count("GET", fake().path("/live/quota"), 1, 5s));
  make_state();
  // The count read below is compared later, so a request still on its way must be finished first.
  ASSERT_TRUE(wait_until_tasks_end());
  status_->set(SessionStatus{SessionStatus::Halted{HaltReason::QuotaExhausted}});
  const std::size_t asked = fake().count("GET", "/live/quota");
  // take_pending clears the signal, so the check before each build shows that nothing is left
  // over, and the one after it that this very build woke the session. Two rounds show that waking
  // is not limited the way the quota requests are.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(wake_.take_pending());
    Props props = build();
    ASSERT_TRUE(props);
    EXPECT_TRUE(wake_.take_pending());
  }
  // A rebuild only wakes the session. Asking it to check the quota again is left to the button.
  EXPECT_FALSE(quota_recheck_->load());
  ASSERT_TRUE(wait_until_tasks_end());
  EXPECT_EQ(fake().count("GET", "/live/quota"), asked);

  // Not halted: the same account gets its plan asked for, once for rebuilds close together.
  status_->set(SessionStatus{SessionStatus::Standby{}});
  Props first = build();
  Props second = build();
  // This wait is met by one request or more; the exact count is checked further down, once the
  // tasks have ended and no second request can follow.
  EXPECT_TRUE(service_->wait_for_count("GET", fake().path("/live/quota"), asked + 1, 5s));
  EXPECT_FALSE(wake_.take_pending());
  // The only asks were the ones of the rebuilds while not halted (debounced to one).
  ASSERT_TRUE(wait_until_tasks_end());
  EXPECT_EQ(fake().count("GET", "/live/quota"), asked + 1);
}

TEST_F(PropertiesView, SignedInShowsTheEscapedAddressThePlanAndItsButtons) {
  // An address with markup and 3660 s, which reads "1 h 1 min", make escaping and formatting both
  // visible in the finished rows.
  ASSERT_TRUE(sign_in_with_plan("<b>me</b>@x.test", "free", 3660));
  Props props = view_with_status(SessionStatus{SessionStatus::Standby{}});
  obs_properties_t* account = group_of(props.get(), "account");
  ASSERT_TRUE(account);
  EXPECT_EQ(description(obs_properties_get(props.get(), "account")), "Account");
  EXPECT_EQ(names_of(account),
            (std::vector<std::string>{"account_info", "plan_info", "check_quota", "sign_out"}));
  EXPECT_EQ(
      info_of(account, "account_info"),
      (Info{"Signed in as <b>&lt;b&gt;me&lt;/b&gt;@x.test</b>", OBS_TEXT_INFO_NORMAL, false}));
  EXPECT_EQ(info_of(account, "plan_info"), (Info{"Plan: <b>Free</b>, 1 h 1 min left. <a href='" +
                                                     std::string(kPricing) + "'>Add time</a>",
                                                 OBS_TEXT_INFO_NORMAL, false}));
  EXPECT_EQ(description(obs_properties_get(account, "check_quota")), "Refresh time left");
  EXPECT_EQ(description(obs_properties_get(account, "sign_out")), "Sign out");
  EXPECT_EQ(obs_property_get_type(obs_properties_get(account, "sign_out")), OBS_PROPERTY_BUTTON);

  // While live, the plan shown is the session's; an unknown tier gets a capital, escaped.
  status_->set(SessionStatus{SessionStatus::Active{Plan{"gold<i>", 125s}}});
  // Assigning the new view destroys the old one and with it the group that account points to, so
  // the group is fetched again. The 125 s left are cut to 2 min.
  props = build();
  EXPECT_EQ(info_of(group_of(props.get(), "account"), "plan_info")->text,
            "Plan: <b>Gold&lt;i&gt;</b>, 2 min left. <a href='" + std::string(kPricing) +
                "'>Add time</a>");
}

TEST_F(PropertiesView, AccountGroupForEverySignedOutReason) {
  const struct {
    const char* name;
    // Brings the fixture to the wanted state. These functions are not members of the fixture,
    // which is why it keeps its helpers public.
    std::function<void(PropertiesView&)> drive;
    SignOutReason reason;
    Info info;
  } cases[] = {
      {"expired",
       [](PropertiesView& t) { t.restore_answered(status_response(401)); },
       SignOutReason::Expired,
       {"Your sign-in has expired. Please sign in again.", OBS_TEXT_INFO_WARNING}},
      {"blocked",
       [](PropertiesView& t) { t.restore_answered(status_response(403)); },
       SignOutReason::Blocked,
       {"This account has been blocked. Please contact support.", OBS_TEXT_INFO_ERROR}},
      {"code expired",
       [](PropertiesView& t) {
         // In a lambda a fatal check leaves only the lambda, so the loop looks for such a failure
         // after calling it.
         ASSERT_TRUE(t.start_signed_out());
         // The code itself is valid for many years; the 401 to the poll is what makes it count as
         // expired.
         t.fake().device_code_ok("C", "d", kFar);
         t.fake().device_poll({status_response(401)});
         t.client_->sign_in();
       },
       SignOutReason::CodeExpired,
       {"The sign-in code has expired. Please try again.", OBS_TEXT_INFO_WARNING}},
      {"unreachable",
       [](PropertiesView& t) {
         ASSERT_TRUE(t.start_signed_out());
         // Here the request for a code fails, so the flow ends before there is anything to
         // confirm.
         t.fake().device_code(status_response(503));
         t.client_->sign_in();
       },
       SignOutReason::Unreachable,
       {"The service could not be reached. Check your connection and sign in again.",
        OBS_TEXT_INFO_ERROR}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a new service, store and client. googletest has already run SetUp
    // once before the loop and runs TearDown once after it, so the calls inside it come in this
    // order.
    TearDown();
    SetUp();
    c.drive(*this);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(wait_for_state(AccountState::SignedOut{c.reason}));
    Props props = view_with_status(SessionStatus{SessionStatus::SignedOut{}});
    obs_properties_t* account = group_of(props.get(), "account");
    ASSERT_TRUE(account);
    // Whatever the reason, the user is offered the same single way on, with no plan row and no
    // quota button.
    EXPECT_EQ(names_of(account), (std::vector<std::string>{"account_info", "sign_in"}));
    EXPECT_EQ(info_of(account, "account_info"), c.info);
  }
}

// Follows one sign-in through its states by clicking the view's own buttons. The view is rebuilt
// after each change of state, and the buttons are taken from the newest one.
TEST_F(PropertiesView, SignInFromTheViewThroughLinkingToCancel) {
  ASSERT_TRUE(start_signed_out());
  Props props = view_with_status(SessionStatus{SessionStatus::SignedOut{}});
  EXPECT_EQ(
      info_of(props.get(), "status"),
      (Info{status_text("#e5534b", "Sign in below to start censoring."), OBS_TEXT_INFO_WARNING}));
  obs_properties_t* account = group_of(props.get(), "account");
  EXPECT_EQ(info_of(account, "account_info"), (Info{"Sign in to your account to use censoring."}));
  obs_property_t* sign_in = obs_properties_get(account, "sign_in");
  EXPECT_EQ(description(sign_in), "Sign in");
  EXPECT_EQ(long_description(sign_in),
            "Opens the sign-in page in your browser, where you confirm the code shown here.");

  // The code request is held back, so the view first shows linking without a code.
  auto code_answer = testing::json_response(
      200, R"({"code":"AB<12>","device_code":"dev","expires_at":"2100-01-01T00:00:00Z"})");
  // The delay leaves time to see the state between the click and the code. The wait below has to
  // notice it within these 400 ms.
  code_answer.delay = 400ms;
  fake().device_code(code_answer);
  // The poll goes on saying "pending", so the client stays in linking until the test cancels.
  fake().device_poll({poll_pending()});
  // No source object is passed, so libobs hands the handler the button's private data, and the
  // click reaches the filter record through that alone. False means that OBS need not redraw at
  // once.
  EXPECT_FALSE(obs_property_button_clicked(sign_in, nullptr));
  ASSERT_TRUE(wait_for([](const AccountState& s) {
    const auto* linking = s.get<AccountState::Linking>();
    return linking && linking->code.empty();
  }));
  props = build();
  EXPECT_EQ(info_of(props.get(), "status"), (Info{status_text("#d29922", "Signing in…")}));
  account = group_of(props.get(), "account");
  // There is no link to open before the code has come, so only cancelling is offered.
  EXPECT_EQ(names_of(account), (std::vector<std::string>{"account_info", "cancel_sign_in"}));
  EXPECT_EQ(info_of(account, "account_info"), (Info{"Signing in…"}));

  ASSERT_TRUE(wait_for([](const AccountState& s) {
    const auto* linking = s.get<AccountState::Linking>();
    return linking && !linking->code.empty();
  }));
  props = build();
  account = group_of(props.get(), "account");
  EXPECT_EQ(names_of(account),
            (std::vector<std::string>{"account_info", "open_link", "cancel_sign_in"}));
  EXPECT_EQ(info_of(account, "account_info"),
            (Info{"Confirm the code <b>AB&lt;12&gt;</b> at site.test/link"}));
  EXPECT_EQ(description(obs_properties_get(account, "open_link")), "Open sign-in page");
  EXPECT_EQ(description(obs_properties_get(account, "cancel_sign_in")), "Cancel");
  // The client has already opened the page once by itself when the code arrived; the button opens
  // it again.
  EXPECT_EQ(opened().size(), 1u);
  EXPECT_FALSE(obs_property_button_clicked(obs_properties_get(account, "open_link"), nullptr));
  EXPECT_EQ(opened().size(), 2u);
  // The link has the code as the service sent it. Escaping belongs to the text of the view and
  // would change the address here.
  EXPECT_EQ(opened().back(), "https://site.test/link?code=AB<12>");

  EXPECT_FALSE(obs_property_button_clicked(obs_properties_get(account, "cancel_sign_in"), nullptr));
  // Cancelling leaves no reason behind, so the next view shows the ordinary prompt and no warning.
  ASSERT_TRUE(wait_for_state(AccountState::SignedOut{}));
}

// The same button has two ways to work: with a halted session it sets the flag and wakes the
// session, otherwise the client sends the request itself. Each half also checks that the other way
// was not taken.
TEST_F(PropertiesView, SignOutAndCheckQuotaButtons) {
  ASSERT_TRUE(sign_in_with_plan("e@x.test", "pro", 60));
  Props props = view_with_status(SessionStatus{SessionStatus::Standby{}});
  obs_properties_t* account = group_of(props.get(), "account");
  obs_property_t* check = obs_properties_get(account, "check_quota");
  ASSERT_TRUE(service_->wait_for_count("GET", fake().path("/live/quota"), 1, 5s));

  // Halted: the session is made to ask itself; the client is not called.
  ASSERT_TRUE(wait_until_tasks_end());
  status_->set(SessionStatus{SessionStatus::Halted{HaltReason::DeviceLimit}});
  const std::size_t asked = fake().count("GET", "/live/quota");
  EXPECT_FALSE(obs_property_button_clicked(check, nullptr));
  // Both are needed: the flag says what to do, and the wake signal makes a waiting session look at
  // it.
  EXPECT_TRUE(quota_recheck_->load());
  EXPECT_TRUE(wake_.take_pending());
  // Nothing can be shown not to have been asked until the client's tasks are over.
  ASSERT_TRUE(wait_until_tasks_end());
  EXPECT_EQ(fake().count("GET", "/live/quota"), asked);

  // Otherwise the client asks the service.
  quota_recheck_->store(false);
  status_->set(SessionStatus{SessionStatus::Standby{}});
  EXPECT_FALSE(obs_property_button_clicked(check, nullptr));
  EXPECT_TRUE(service_->wait_for_count("GET", fake().path("/live/quota"), asked + 1, 5s));
  EXPECT_FALSE(quota_recheck_->load());

  fake().logout(status_response(200));
  EXPECT_FALSE(obs_property_button_clicked(obs_properties_get(account, "sign_out"), nullptr));
  ASSERT_TRUE(wait_for_state(AccountState::SignedOut{}));
  // The account's state does not tell whether the service was informed, so the request is waited
  // for separately.
  EXPECT_TRUE(service_->wait_for_count("POST", fake().path("/auth/logout"), 1, 5s));
}

// OBS can call a handler for a view built without a filter, so each must accept null for all three
// arguments. A client is running here to show that it is not touched.
TEST_F(PropertiesView, ButtonsWithoutAFilterRecordDoNothing) {
  ASSERT_TRUE(start_signed_out());
  for (auto handler : kAccountButtonHandlers) EXPECT_FALSE(handler(nullptr, nullptr, nullptr));
  ASSERT_TRUE(wait_until_tasks_end());
  // Starting signed out sends nothing, so a single request would have to come from one of the
  // handlers.
  EXPECT_TRUE(service_->requests().empty());
  EXPECT_EQ(client_->account_state(), AccountState{AccountState::SignedOut{}});
}

// The record exists but holds no client, which every handler has to check for before using it.
TEST_F(PropertiesView, WithoutAServiceClientNothingIsAskedAndTheAccountShowsLoading) {
  // No client: the plug-in context could not give one.
  Props props = view_with_status(SessionStatus{SessionStatus::SignedOut{}});
  ASSERT_TRUE(props);
  expect_account_loading(props.get());
  for (auto handler : kAccountButtonHandlers)
    EXPECT_FALSE(handler(props.get(), nullptr, state_.get()));
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(PropertiesView, AccountStillLoading) {
  auto gated = std::make_shared<client::test::GatedSessionStore>();
  // The hold must be set before the client starts, or the load could finish first and the account
  // would already be signed out.
  gated->hold(client::test::GatedSessionStore::Operation::Load);
  store_ = gated;
  start_client();
  Props props = view_with_status(SessionStatus{SessionStatus::SignedOut{}});
  expect_account_loading(props.get());
  EXPECT_EQ(info_of(group_of(props.get(), "account"), "account_info"),
            (Info{"Loading your account…"}));
  // Lets the held load finish, so that the client's task can end before the fixture is torn down.
  gated->release_all();
}

// Goes through filter_get_properties, as OBS does, and pins the complete order of the rows for a
// view with no update and no video source.
TEST_F(PropertiesView, GuideFooterAndTheWholeOrder) {
  ASSERT_TRUE(start_signed_out());
  make_state();
  {
    // The view reads the settings under the same lock, so the test follows the rule even though
    // nothing else is running on this record.
    std::lock_guard lock(state_->settings_lock);
    state_->settings.delay = 2500ms;
  }
  testing::wait_for_destruction();
  Props props(filter_get_properties(state_.get()));
  ASSERT_TRUE(props);
  EXPECT_EQ(names_of(props.get()),
            (std::vector<std::string>{"status", "account", "preset", "test_guide", "show_advanced",
                                      "advanced", "about"}));
  const auto guide = info_of(props.get(), "test_guide");
  ASSERT_TRUE(guide);
  EXPECT_EQ(guide->text.rfind("<b>How to test</b><br>1. ", 0), 0u) << guide->text;
  // The delay setting is used in the guide in its one-decimal form: 2500 ms gives "2.5 s".
  EXPECT_NE(guide->text.find("about 2.5 s later"), std::string::npos) << guide->text;
  EXPECT_EQ(info_of(props.get(), "about"),
            (Info{"Hushmark 1.1.3 · <a href='https://site.test/obs#faq'>Help</a>"}));

  // The flag is read at each build, so no new client or record is needed for the help link to
  // change.
  english_site.store(true);
  props = build();
  EXPECT_EQ(info_of(props.get(), "about")->text,
            "Hushmark 1.1.3 · <a href='https://site.test/en/obs#faq'>Help</a>");
}

TEST_F(PropertiesView, UpdateLineFromThePluginContextsSlot) {
  ASSERT_TRUE(start_signed_out());
  make_state();
  Props props = build();  // forces the process's context
  const PluginContext* context = built_plugin_context();
  ASSERT_TRUE(context && context->present() && context->update_slot);
  // The service behind the context has nothing in its update feed, so the slot is still empty and
  // the row is left out, not shown blank.
  EXPECT_EQ(obs_properties_get(props.get(), "update"), nullptr);

  context->update_slot->store(client::Release{"1.2.0", "https://dl.test/get?v=1&os='x'"});
  props = build();
  // The update row belongs directly below the status.
  EXPECT_EQ(names_of(props.get())[1], "update");
  EXPECT_EQ(
      info_of(props.get(), "update"),
      (Info{"Version 1.2.0 is available. <a href='https://dl.test/get?v=1&amp;os=&#39;x&#39;'>"
            "Download it</a>",
            OBS_TEXT_INFO_WARNING}));

  // A wrong scheme, a blank inside and nothing after the scheme. The last of them also leaves the
  // process-wide slot with a release that is not shown, so later views get no update row from this
  // test.
  for (const char* url : {"http://dl.test/get", "https://dl.test/a b", "https://"}) {
    context->update_slot->store(client::Release{"1.2.0", url});
    props = build();
    EXPECT_EQ(obs_properties_get(props.get(), "update"), nullptr) << url;
  }
}

TEST_F(PropertiesView, VideoSourceListWithRealAsynchronousSources) {
  ASSERT_TRUE(start_signed_out());
  make_state();
  testing::wait_for_destruction();
  // No asynchronous video source and none configured: no list.
  register_sync_video_type();
  // This source is alive while the view is built, so the absent list shows that it was passed
  // over.
  SourceRef sync(obs_source_create("hushmark_test_sync_video", "Sync", nullptr, nullptr));
  ASSERT_TRUE(sync);
  Props props = build();
  EXPECT_EQ(obs_properties_get(props.get(), "video_source"), nullptr);

  // OBS lists the newest source first.
  SourceRef clip = testing::create_async_video_source("Clip");
  SourceRef cam = testing::create_async_video_source("Cam <1>");
  // Makes the camera the filter's parent, which is what adds "(this source)" to its label.
  ASSERT_TRUE(state_->parent->capture(cam.get()));
  const std::string cam_uuid = source_uuid(cam.get());
  // Taken while the clip exists, because the identifier is needed after the source is gone.
  const std::string clip_uuid = source_uuid(clip.get());
  {
    std::lock_guard lock(state_->settings_lock);
    state_->settings.video_source = clip_uuid;
    state_->settings.delay = 3s;
  }
  props = build();
  obs_property_t* list = obs_properties_get(props.get(), "video_source");
  ASSERT_TRUE(list);
  EXPECT_EQ(description(list), "Video to keep in sync");
  EXPECT_EQ(obs_property_list_format(list), OBS_COMBO_FORMAT_STRING);
  EXPECT_EQ(items_of(list),
            (std::vector<ListItem>{
                {"None", ""}, {"Cam <1> (this source)", cam_uuid}, {"Clip", clip_uuid}}));
  // The delay is put into the tooltip when the view is built, with one decimal: 3 s reads "3.0 s".
  EXPECT_EQ(long_description(list),
            "Delays the chosen video source by 3.0 s too, so that picture and censored sound "
            "stay in sync.");
  const std::vector<std::string> names = names_of(props.get());
  // Looks up the row after "preset" by position, so that rows added above it do not matter.
  EXPECT_EQ(names[std::find(names.begin(), names.end(), "preset") - names.begin() + 1],
            "video_source");

  // A configured source that is gone is kept as missing, after the sources.
  clip.reset();
  // Dropping the reference does not mean that the source is gone at once; the list could still
  // contain it without this wait.
  testing::wait_for_destruction();
  props = build();
  EXPECT_EQ(
      items_of(obs_properties_get(props.get(), "video_source")),
      (std::vector<ListItem>{
          {"None", ""}, {"Cam <1> (this source)", cam_uuid}, {"(missing source)", clip_uuid}}));

  // Without a filter record the parent is not known.
  props.reset(build_properties(nullptr));
  // Without a record there are no settings either, so the clip's identifier is unknown and no
  // missing entry is added.
  EXPECT_EQ(items_of(obs_properties_get(props.get(), "video_source")),
            (std::vector<ListItem>{{"None", ""}, {"Cam <1>", cam_uuid}}));
  // The delay comes from the record's settings too, and without them it reads as 0.0 s.
  EXPECT_EQ(long_description(obs_properties_get(props.get(), "video_source")),
            "Delays the chosen video source by 0.0 s too, so that picture and censored sound "
            "stay in sync.");
}

// The function is a callback for libobs's enumeration, where returning false would stop it. It
// therefore answers true for a source it passes over and for null arguments, so that one odd
// source does not hide those after it.
TEST_F(PropertiesView, CollectAsyncVideoSourcesTakesReferencesAndGoesOn) {
  SourceRef cam = testing::create_async_video_source("Cam");
  register_sync_video_type();
  SourceRef sync(obs_source_create("hushmark_test_sync_video", "Sync", nullptr, nullptr));
  SourceRefList list;
  EXPECT_TRUE(collect_async_video_sources(&list, sync.get()));
  EXPECT_TRUE(list.refs.empty());
  EXPECT_TRUE(collect_async_video_sources(&list, cam.get()));
  ASSERT_EQ(list.refs.size(), 1u);
  // The list keeps a reference of its own, so the source stays valid after the enumeration has
  // moved on.
  EXPECT_EQ(list.refs[0].get(), cam.get());
  EXPECT_TRUE(collect_async_video_sources(nullptr, cam.get()));
  EXPECT_TRUE(collect_async_video_sources(&list, nullptr));
  EXPECT_EQ(list.refs.size(), 1u);
}

TEST_F(PropertiesView, ALocaleChangeShowsTheRussianTexts) {
  std::map<std::string, std::string> russian;
  std::ifstream file(std::string(HUSHMARK_DATA_DIR) + "/locale/ru-RU.ini");
  // Reads lines of the form Key="Value" and cuts off the quotes. In A="bc" the equals sign is at 1
  // and the length is 6, so the value starts at 3 and has 6 - 1 - 3 = 2 characters. The shortest
  // line accepted, A="", gives an empty value.
  for (std::string line; std::getline(file, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos || line.size() < eq + 3) continue;
    russian[line.substr(0, eq)] = line.substr(eq + 2, line.size() - eq - 3);
  }
  // Looking up an unknown key in the map yields an empty text, so this makes sure that the file
  // was found and read before its texts are compared.
  ASSERT_FALSE(russian["Censor.Preset"].empty());

  ASSERT_TRUE(start_signed_out());
  use_locale("ru-RU");
  Props props = view_with_status(SessionStatus{SessionStatus::SignedOut{}});
  // English is put back before the checks. The view must keep the Russian texts it was built with,
  // and a failed check cannot leave the other language in place.
  use_locale("en-US");
  EXPECT_EQ(description(obs_properties_get(props.get(), "preset")), russian["Censor.Preset"]);
  EXPECT_EQ(info_of(props.get(), "status")->text,
            status_text("#e5534b", russian["Status.SignedOut"]));
  obs_properties_t* account = group_of(props.get(), "account");
  EXPECT_EQ(description(obs_properties_get(props.get(), "account")), russian["Account.Title"]);
  EXPECT_EQ(description(obs_properties_get(account, "sign_in")), russian["Account.SignIn"]);
  // The labels change with the language but the stored values do not, so saved settings keep their
  // meaning.
  EXPECT_EQ(items_of(obs_properties_get(group_of(props.get(), "advanced"), "language")),
            (std::vector<ListItem>{{russian["Language.Russian"], "ru"},
                                   {russian["Language.English"], "en"}}));
  // If both files held the same text, the comparisons above would prove nothing about the change
  // of language.
  EXPECT_NE(russian["Censor.Preset"], "Words to censor");
}

}  // namespace
}  // namespace hushmark::obs
