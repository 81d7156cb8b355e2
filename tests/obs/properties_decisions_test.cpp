// The properties' decisions from tables: which status row, which account rows, the update link,
// the remaining time, the tier, the delay and the video-source items, with the real English
// texts loaded by libobs.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/filter/properties/account_rows.hpp"
#include "src/filter/properties/delay_text.hpp"
#include "src/filter/properties/format_remaining.hpp"
#include "src/filter/properties/html_escape.hpp"
#include "src/filter/properties/site_links.hpp"
#include "src/filter/properties/status_line.hpp"
#include "src/filter/properties/string_list.hpp"
#include "src/filter/properties/tier_text.hpp"
#include "src/filter/properties/update_line.hpp"
#include "src/filter/properties/video_source_list.hpp"
#include "tests/obs/properties_fixture.hpp"

namespace hushmark::obs {
namespace {

using namespace properties_test;

// Adds nothing to the fixture but a suite name of its own; the inherited SetUp loads the English
// texts that many of the expected strings below are written in.
class PropertiesDecisions : public PropertiesTest<> {};

// Each input character is replaced once, in a single pass: "<" gives "&lt;", and the ampersand of
// that result is not escaped again. Text that already looks like an entity is escaped like any
// other, so callers must pass raw text and escape it once.
TEST_F(PropertiesDecisions, HtmlEscapeReplacesTheFiveCharacters) {
  const struct {
    std::string_view text, escaped;
  } cases[] = {
      {"", ""},
      {"plain ёж", "plain ёж"},
      {"a&b", "a&amp;b"},
      {"<b>\"x\"</b>", "&lt;b&gt;&quot;x&quot;&lt;/b&gt;"},
      {"it's", "it&#39;s"},
      {"&amp;", "&amp;amp;"},  // an entity in the input is text, not markup
      {"&<>\"'", "&amp;&lt;&gt;&quot;&#39;"},
  };
  for (const auto& c : cases) EXPECT_EQ(html_escape(c.text), c.escaped) << c.text;
}

// Time is cut down to whole minutes: 899 s is 14 min 59 s and shows "14 min". A part that is zero
// is left out, so 3659 s shows "1 h". Hours do not turn into days: 90061 s shows "25 h 1 min". The
// largest 64-bit value leaves a remainder of 15 s, hence hours alone, and shows that the
// arithmetic does not overflow.
TEST_F(PropertiesDecisions, FormatRemaining) {
  const struct {
    std::uint64_t seconds;
    std::string_view text;
  } cases[] = {
      {0, "less than a minute"},
      {59, "less than a minute"},
      {60, "1 min"},
      {899, "14 min"},
      {3599, "59 min"},
      {3600, "1 h"},
      {3659, "1 h"},
      {3660, "1 h 1 min"},
      {25 * 3600 + 60 + 1, "25 h 1 min"},
      {UINT64_MAX, "5124095576030431 h"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_remaining(c.seconds), c.text) << c.seconds;
}

// A negative span must become 0, as converting it straight to an unsigned number would give an
// enormous time left. Fractions are cut, not rounded: 899999 ms is 899 s, which matters at the 900
// s border of the low-time status.
TEST_F(PropertiesDecisions, WholeSecondsNeverGoBelowZero) {
  EXPECT_EQ(whole_seconds(-5s), 0u);
  EXPECT_EQ(whole_seconds(899999ms), 899u);
  EXPECT_EQ(whole_seconds(900s), 900u);
}

// One row of the status table: the account and session going in, then each part of the expected
// line. Rows that leave out values expect a line with no placeholders filled.
struct StatusCase {
  const char* name;
  AccountState account;
  SessionStatus status;
  const char* key;
  std::string_view colour;
  obs_text_info_type kind;
  std::vector<FilledPlaceholder> values = {};
};

// The account decides the line while it is loading or linking. After that the session's status
// decides, even when the account is already signed out, as the last row shows with a session in
// standby.
TEST_F(PropertiesDecisions, StatusLineTakesTheFirstMatchingRow) {
  namespace c = status_colour;
  // This plan has 3600 s left, well above the low mark, so the rows expecting Status.ActiveLow
  // pass only when the time is read from the session's plan and not from the account's.
  const AccountState in = AccountState::SignedIn{"e@x", Plan{"pro", 3600s}};
  const std::string pricing = "https://s.test/pricing#obs?a=1&b=2";
  // The link ends up inside HTML, so its ampersand must arrive as an entity; the other characters
  // of this address stay as they are.
  const std::string escaped = "https://s.test/pricing#obs?a=1&amp;b=2";
  // The border between the two active lines is 900 s: exactly 900 s is still Status.Active, while
  // 899.9 s is cut to 899 s and gives Status.ActiveLow with "14 min". The reason and source values
  // are expected ready for insertion, already translated or escaped.
  const StatusCase cases[] = {
      {"loading wins over every status", AccountState::Loading{},
       SessionStatus{SessionStatus::Halted{}}, "Account.Loading", c::kGrey, OBS_TEXT_INFO_NORMAL},
      {"linking wins over the session", AccountState::Linking{"C", "L"},
       SessionStatus{SessionStatus::Active{Plan{"pro", 10s}}}, "Status.Linking", c::kAmber,
       OBS_TEXT_INFO_NORMAL},
      {"signed out", AccountState::SignedOut{}, SessionStatus{SessionStatus::SignedOut{}},
       "Status.SignedOut", c::kRed, OBS_TEXT_INFO_WARNING},
      {"disabled", in, SessionStatus{SessionStatus::Disabled{}}, "Status.Disabled", c::kGrey,
       OBS_TEXT_INFO_NORMAL},
      {"standby", in, SessionStatus{SessionStatus::Standby{}}, "Status.Standby", c::kGrey,
       OBS_TEXT_INFO_NORMAL},
      {"no audio", in, SessionStatus{SessionStatus::NoAudio{}}, "Status.NoAudio", c::kAmber,
       OBS_TEXT_INFO_WARNING},
      {"connecting", in, SessionStatus{}, "Status.Connecting", c::kAmber, OBS_TEXT_INFO_NORMAL},
      {"active with 900 s", in, SessionStatus{SessionStatus::Active{Plan{"pro", 900s}}},
       "Status.Active", c::kGreen, OBS_TEXT_INFO_NORMAL},
      {"active with 899 s",
       in,
       SessionStatus{SessionStatus::Active{Plan{"pro", 899s}}},
       "Status.ActiveLow",
       c::kAmber,
       OBS_TEXT_INFO_WARNING,
       {{"left", "14 min"}, {"pricing", escaped}}},
      {"active with 899.9 s",
       in,
       SessionStatus{SessionStatus::Active{Plan{"pro", 899900ms}}},
       "Status.ActiveLow",
       c::kAmber,
       OBS_TEXT_INFO_WARNING,
       {{"left", "14 min"}, {"pricing", escaped}}},
      {"active with nothing left",
       in,
       SessionStatus{SessionStatus::Active{Plan{"pro", 0s}}},
       "Status.ActiveLow",
       c::kAmber,
       OBS_TEXT_INFO_WARNING,
       {{"left", "less than a minute"}, {"pricing", escaped}}},
      {"retrying offline",
       in,
       SessionStatus{SessionStatus::Retrying{Problem::Offline}},
       "Status.Retrying",
       c::kRed,
       OBS_TEXT_INFO_WARNING,
       {{"reason", "the service cannot be reached."}}},
      {"retrying rate limited",
       in,
       SessionStatus{SessionStatus::Retrying{Problem::RateLimited}},
       "Status.Retrying",
       c::kRed,
       OBS_TEXT_INFO_WARNING,
       {{"reason", "too many connection attempts."}}},
      {"quota exhausted",
       in,
       SessionStatus{SessionStatus::Halted{HaltReason::QuotaExhausted}},
       "Status.QuotaExhausted",
       c::kRed,
       OBS_TEXT_INFO_ERROR,
       {{"pricing", escaped}}},
      {"device limit",
       in,
       SessionStatus{SessionStatus::Halted{HaltReason::DeviceLimit}},
       "Status.DeviceLimit",
       c::kRed,
       OBS_TEXT_INFO_ERROR,
       {{"pricing", escaped}}},
      {"busy",
       in,
       SessionStatus{SessionStatus::Busy{"Mic <1> & 'two'"}},
       "Status.Busy",
       c::kAmber,
       OBS_TEXT_INFO_WARNING,
       {{"source", "Mic &lt;1&gt; &amp; &#39;two&#39;"}}},
      {"signed out account, session still stopping", AccountState::SignedOut{},
       SessionStatus{SessionStatus::Standby{}}, "Status.Standby", c::kGrey, OBS_TEXT_INFO_NORMAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StatusLine line = status_line(c.account, c.status, pricing);
    // The keys are C strings, so their characters are compared; a plain equality check would
    // compare addresses.
    EXPECT_STREQ(line.line.key, c.key);
    EXPECT_EQ(line.colour, c.colour);
    EXPECT_EQ(line.line.info_type, c.kind);
    // The values are a vector, so the order of the placeholders is checked along with their names
    // and texts.
    EXPECT_EQ(line.line.values, c.values);
    EXPECT_TRUE(line.line.word_wrap);
  }
}

// The status table above goes through just two of these problems, Offline and RateLimited, and
// checks their English text; here the locale key itself is pinned for all five.
TEST_F(PropertiesDecisions, EveryProblemHasItsReasonKey) {
  EXPECT_STREQ(problem_key(Problem::Offline), "Problem.Offline");
  EXPECT_STREQ(problem_key(Problem::ServerUnavailable), "Problem.ServerUnavailable");
  EXPECT_STREQ(problem_key(Problem::RecognizerUnavailable), "Problem.RecognizerUnavailable");
  EXPECT_STREQ(problem_key(Problem::AccountInUse), "Problem.AccountInUse");
  EXPECT_STREQ(problem_key(Problem::RateLimited), "Problem.RateLimited");
}

// The text follows the dot exactly as given. Status texts can contain links, so anything from
// outside has to be escaped before it gets here.
TEST_F(PropertiesDecisions, StatusHtmlPutsTheColouredDotBeforeTheText) {
  EXPECT_EQ(status_html("#2ea043", "On."), "<span style='color:#2ea043'>\u25CF</span>&nbsp; On.");
}

TEST_F(PropertiesDecisions, SiteLinksFollowTheLanguageWithoutTrailingSlashes) {
  EXPECT_EQ(site_links("https://s.test//", false),
            (SiteLinks{"https://s.test/pricing#obs", "s.test/link", "https://s.test/obs#faq"}));
  const SiteLinks english = site_links("https://s.test", true);
  EXPECT_EQ(english.pricing, "https://s.test/en/pricing#obs");
  EXPECT_EQ(english.link_label, "s.test/en/link");
}

// One row of the account table. An empty plan means that no plan row is shown at all, which
// differs from a plan row whose tier is an empty text. The buttons are compared in the order they
// are shown.
struct AccountCase {
  const char* name;
  AccountState account;
  SessionStatus status;
  const char* info_key;
  std::vector<FilledPlaceholder> info_values;
  obs_text_info_type kind;
  bool wrap;
  std::optional<std::vector<FilledPlaceholder>> plan;
  std::vector<AccountButton> buttons;
};

// Only the signed-in rows may have a plan. An active session's plan takes the place of the
// account's, and is enough alone when the account has none yet. The signed-in line is the one
// account text that is not wrapped.
TEST_F(PropertiesDecisions, AccountRowsByAccountState) {
  using B = AccountButton;
  // The label holds markup characters on purpose, so that the linking row shows it being escaped;
  // the pricing address has none and comes through unchanged.
  const SiteLinks links{"https://s.test/pricing#obs", "s.test/link?<x>", "h"};
  const std::string pricing = "https://s.test/pricing#obs";
  // A default session status is Connecting, which has no plan, so in the rows that use it a plan
  // can only come from the account.
  const SessionStatus connecting{};
  // The plan rows use times that tell the sources apart: the account's 7260 s reads "2 h 1 min"
  // and the live session's 120 s reads "2 min", so showing the wrong plan changes the text.
  const AccountCase cases[] = {
      {"loading",
       AccountState::Loading{},
       connecting,
       "Account.Loading",
       {},
       OBS_TEXT_INFO_NORMAL,
       true,
       std::nullopt,
       {}},
      {"signed out",
       AccountState::SignedOut{},
       connecting,
       "Account.Prompt",
       {},
       OBS_TEXT_INFO_NORMAL,
       true,
       std::nullopt,
       {B::SignIn}},
      {"expired",
       AccountState::SignedOut{SignOutReason::Expired},
       connecting,
       "Account.Expired",
       {},
       OBS_TEXT_INFO_WARNING,
       true,
       std::nullopt,
       {B::SignIn}},
      {"blocked",
       AccountState::SignedOut{SignOutReason::Blocked},
       connecting,
       "Account.Blocked",
       {},
       OBS_TEXT_INFO_ERROR,
       true,
       std::nullopt,
       {B::SignIn}},
      {"code expired",
       AccountState::SignedOut{SignOutReason::CodeExpired},
       connecting,
       "Account.CodeExpired",
       {},
       OBS_TEXT_INFO_WARNING,
       true,
       std::nullopt,
       {B::SignIn}},
      {"unreachable",
       AccountState::SignedOut{SignOutReason::Unreachable},
       connecting,
       "Account.Unreachable",
       {},
       OBS_TEXT_INFO_ERROR,
       true,
       std::nullopt,
       {B::SignIn}},
      {"linking before the code",
       AccountState::Linking{},
       connecting,
       "Status.Linking",
       {},
       OBS_TEXT_INFO_NORMAL,
       true,
       std::nullopt,
       {B::CancelSignIn}},
      {"linking with a code",
       AccountState::Linking{"AB&<1>", "https://x"},
       connecting,
       "Account.Linking",
       {{"code", "AB&amp;&lt;1&gt;"}, {"link", "s.test/link?&lt;x&gt;"}},
       OBS_TEXT_INFO_NORMAL,
       true,
       std::nullopt,
       {B::OpenLink, B::CancelSignIn}},
      {"signed in, no plan",
       AccountState::SignedIn{"a<b>@x", std::nullopt},
       connecting,
       "Account.SignedIn",
       {{"email", "a&lt;b&gt;@x"}},
       OBS_TEXT_INFO_NORMAL,
       false,
       std::nullopt,
       {B::CheckQuota, B::SignOut}},
      {"signed in with the account's plan",
       AccountState::SignedIn{"e@x", Plan{"free", 7260s}},
       connecting,
       "Account.SignedIn",
       {{"email", "e@x"}},
       OBS_TEXT_INFO_NORMAL,
       false,
       std::vector<FilledPlaceholder>{
           {"tier", "Free"}, {"left", "2 h 1 min"}, {"pricing", pricing}},
       {B::CheckQuota, B::SignOut}},
      {"the live session's plan wins",
       AccountState::SignedIn{"e@x", Plan{"free", 7260s}},
       SessionStatus{SessionStatus::Active{Plan{"gold<i>", 120s}}},
       "Account.SignedIn",
       {{"email", "e@x"}},
       OBS_TEXT_INFO_NORMAL,
       false,
       std::vector<FilledPlaceholder>{
           {"tier", "Gold&lt;i&gt;"}, {"left", "2 min"}, {"pricing", pricing}},
       {B::CheckQuota, B::SignOut}},
      {"an active session gives a plan even before the account has one",
       AccountState::SignedIn{"e@x", std::nullopt},
       SessionStatus{SessionStatus::Active{Plan{"", 30s}}},
       "Account.SignedIn",
       {{"email", "e@x"}},
       OBS_TEXT_INFO_NORMAL,
       false,
       std::vector<FilledPlaceholder>{
           {"tier", ""}, {"left", "less than a minute"}, {"pricing", pricing}},
       {B::CheckQuota, B::SignOut}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AccountRows rows = account_rows(c.account, c.status, links);
    EXPECT_STREQ(rows.info.key, c.info_key);
    EXPECT_EQ(rows.info.values, c.info_values);
    EXPECT_EQ(rows.info.info_type, c.kind);
    EXPECT_EQ(rows.info.word_wrap, c.wrap);
    // Fatal, because when the two differ the block below could dereference an empty expectation. A
    // failure here ends the test, and the remaining rows are not run.
    ASSERT_EQ(rows.plan.has_value(), c.plan.has_value());
    if (rows.plan) {
      EXPECT_STREQ(rows.plan->key, "Account.Plan");
      EXPECT_EQ(rows.plan->values, *c.plan);
      EXPECT_EQ(rows.plan->info_type, OBS_TEXT_INFO_NORMAL);
      EXPECT_FALSE(rows.plan->word_wrap);
    }
    EXPECT_EQ(rows.buttons, c.buttons);
  }
}

TEST_F(PropertiesDecisions, TierText) {
  const struct {
    std::string_view tier, text;
  } cases[] = {
      {"pro", "Pro"},       {"free", "Free"},       {"start", "Start"},
      {"studio", "Studio"}, {"premium", "Premium"}, {"", ""},
      {"Pro", "Pro"},       {"PRO", "PRO"},         {"gold<b>", "Gold&lt;b&gt;"},
      {"\u00DFig", "SSig"}, {"ёлка", "Ёлка"},       {"team's", "Team&#39;s"},
  };
  for (const auto& c : cases) EXPECT_EQ(tier_text(c.tier), c.text) << c.tier;
}

TEST_F(PropertiesDecisions, UpdateUrlCheck) {
  const struct {
    std::string_view url;
    bool shown;
  } cases[] = {
      {"https://a", true},  // 9 bytes
      {"https://", false},
      {"", false},
      {"http://example.test/x", false},
      {"HTTPS://example.test/x", false},
      {"https://a b", false},
      {"https://a\tb", false},
      {"https://a\u00A0b", false},
      {"https://a\nb", false},
      {"https://a\x7F", false},
      {"https://\u0444.test/\u00E9", true},
      {" https://a.test", false},
  };
  for (const auto& c : cases) EXPECT_EQ(update_url_shown(c.url), c.shown) << c.url;
}

// Without a release, or with an address that the check above turns down, there is no line at all,
// and not a line without its link.
TEST_F(PropertiesDecisions, UpdateLineEscapesVersionAndUrl) {
  EXPECT_EQ(update_line(std::nullopt), std::nullopt);
  EXPECT_EQ(update_line(client::Release{"2.0", "http://a.test/"}), std::nullopt);
  // Both values hold characters that need escaping, since both come from the update feed and are
  // put into markup.
  const auto line = update_line(client::Release{"2.0<b>", "https://a.test/?x=1&y='2'"});
  ASSERT_TRUE(line);
  EXPECT_STREQ(line->key, "Update.Available");
  EXPECT_EQ(line->info_type, OBS_TEXT_INFO_WARNING);
  EXPECT_EQ(line->values,
            (std::vector<FilledPlaceholder>{{"version", "2.0&lt;b&gt;"},
                                            {"url", "https://a.test/?x=1&amp;y=&#39;2&#39;"}}));
  // line_text inserts the values as they are, so they must be escaped exactly once before it. The
  // link's attribute is in single quotes: an unescaped apostrophe in the address would end it
  // early.
  EXPECT_EQ(line_text(*line),
            "Version 2.0&lt;b&gt; is available. <a "
            "href='https://a.test/?x=1&amp;y=&#39;2&#39;'>Download it</a>");
}

// Whole seconds keep their ".0", so the text has the same form for every delay. One decimal is
// enough for the slider, which moves in steps of 0.1 s.
TEST_F(PropertiesDecisions, DelayTextHasOneDecimal) {
  EXPECT_EQ(delay_text(2500ms), "2.5 s");
  EXPECT_EQ(delay_text(3s), "3.0 s");
  EXPECT_EQ(delay_text(10s), "10.0 s");
  EXPECT_EQ(delay_text(0s), "0.0 s");
  EXPECT_EQ(delay_text(2049ms), "2.0 s");
}

// The order is the one the user sees in the list. The label is translated, while the value beside
// it is what OBS stores in the settings, so changing a value would cut off settings that are
// already saved.
TEST_F(PropertiesDecisions, ListItemsInTableOrder) {
  EXPECT_EQ(list_items(preset_choices()),
            (std::vector<ListItem>{{"Banned on streaming platforms", "forbidden"},
                                   {"Banned words and profanity", "forbidden_profanity"},
                                   {"All rude words", "all"}}));
  EXPECT_EQ(list_items(language_choices()),
            (std::vector<ListItem>{{"Russian", "ru"}, {"English", "en"}}));
  EXPECT_EQ(list_items(censor_mode_choices()),
            (std::vector<ListItem>{{"Beep", "beep"}, {"Silence", "mute"}}));
  EXPECT_EQ(
      list_items(active_when_choices()),
      (std::vector<ListItem>{{"While streaming or recording", "live"}, {"Always", "always"}}));
  EXPECT_EQ(list_items(unchecked_choices()),
            (std::vector<ListItem>{{"Mute it", "mute"}, {"Let it through", "pass"}}));
}

// "None", with an empty value, always comes first, and a configured source that no longer exists
// is added at the end so that the user's choice stays visible. Names are not escaped here: list
// items are plain text, so "Cam <1>" must stay as it is.
TEST_F(PropertiesDecisions, VideoSourceItems) {
  const std::vector<SourceEntry> sources{{"Cam <1>", "u-cam"}, {"Clip", "u-clip"}};
  const struct {
    const char* name;
    std::optional<std::string> parent;
    std::string configured;
    std::vector<ListItem> items;
  } cases[] = {
      {"nothing configured",
       std::nullopt,
       "",
       {{"None", ""}, {"Cam <1>", "u-cam"}, {"Clip", "u-clip"}}},
      {"a listed source",
       std::nullopt,
       "u-clip",
       {{"None", ""}, {"Cam <1>", "u-cam"}, {"Clip", "u-clip"}}},
      {"the parent is named as this source, unescaped",
       "u-cam",
       "",
       {{"None", ""}, {"Cam <1> (this source)", "u-cam"}, {"Clip", "u-clip"}}},
      {"a parent that is not listed changes nothing",
       "u-mic",
       "",
       {{"None", ""}, {"Cam <1>", "u-cam"}, {"Clip", "u-clip"}}},
      {"a source that is gone",
       std::nullopt,
       "u-gone",
       {{"None", ""}, {"Cam <1>", "u-cam"}, {"Clip", "u-clip"}, {"(missing source)", "u-gone"}}},
  };
  // The parent only changes the label of its own entry; the value stays the source's identifier,
  // so choosing it works like choosing any other source.
  for (const auto& c : cases)
    EXPECT_EQ(video_source_items(sources, c.parent, c.configured), c.items) << c.name;
  // With no sources at all, a configured one is still offered as missing, which lets the user set
  // it back to "None".
  EXPECT_EQ(video_source_items({}, std::nullopt, "u-x"),
            (std::vector<ListItem>{{"None", ""}, {"(missing source)", "u-x"}}));
  // The list is hidden only when there is nothing to choose and nothing to clear. One source, or
  // one configured identifier, is enough to show it.
  EXPECT_FALSE(video_source_list_shown({}, ""));
  EXPECT_TRUE(video_source_list_shown({}, "u-x"));
  EXPECT_TRUE(video_source_list_shown(sources, ""));
}

}  // namespace
}  // namespace hushmark::obs
