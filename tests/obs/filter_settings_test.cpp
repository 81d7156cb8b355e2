// Filter settings read from and migrated in real OBS settings data.

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/filter/filter_settings.hpp"
#include "src/filter/settings_keys.hpp"
#include "tests/obs/obs_host.hpp"
#include "tests/support/capture_log.hpp"

namespace hushmark::obs {
namespace {

using namespace std::chrono_literals;
using testing::ObsHost;
namespace key = settings_key;

// Case tables name their cases: a failing case shows up under its own name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
  // The returned text becomes part of the test's name. Googletest accepts only letters, digits and
  // underscores there and wants each name once per suite, which is why cases are called things
  // like EveryNonDefaultChoice.
  return param.param.name;
}

// An owned obs_data_t for one test.
class Data {
 public:
  // obs_data_create hands over one reference, and the destructor gives it back. Copying is deleted
  // because two objects would release that same reference.
  Data() : data_(obs_data_create()) {}
  ~Data() { obs_data_release(data_); }
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;
  obs_data_t* get() const { return data_; }

  // An editable string list as the OBS properties write it.
  void set_list(const char* key, const std::vector<const char*>& values) {
    // The array and its items are reference-counted. Pushing an item, or setting the array, makes
    // the container hold its own reference, so the local one is released right after; without
    // these releases the objects would leak.
    obs_data_array_t* array = obs_data_array_create();
    for (const char* value : values) {
      obs_data_t* item = obs_data_create();
      // A null entry makes an item that has no value at all, as opposed to one with an empty
      // string, so both forms can be tested.
      if (value != nullptr) obs_data_set_string(item, key::kListItemValue, value);
      obs_data_set_bool(item, "selected", false);
      obs_data_array_push_back(array, item);
      obs_data_release(item);
    }
    obs_data_set_array(data_, key, array);
    obs_data_array_release(array);
  }

 private:
  obs_data_t* data_;
};

class FilterSettingsTest : public ::testing::Test {
 protected:
  // The first test to run starts libobs, and later ones get the same host. It has to be up before
  // a test body creates any data.
  void SetUp() override { ObsHost::get(); }
};

TEST_F(FilterSettingsTest, DefaultsAreWrittenAsOBSDefaultsAndReadBack) {
  Data data;
  filter_get_defaults(data.get());
  // Null must be accepted without effect; getting past this call is the whole check.
  filter_get_defaults(nullptr);
  EXPECT_STREQ(obs_data_get_default_string(data.get(), key::kLanguage), "ru");
  EXPECT_STREQ(obs_data_get_default_string(data.get(), key::kPreset), "forbidden");
  EXPECT_STREQ(obs_data_get_default_string(data.get(), key::kCensorMode), "beep");
  EXPECT_DOUBLE_EQ(obs_data_get_default_double(data.get(), key::kDelaySecs), 2.5);
  EXPECT_STREQ(obs_data_get_default_string(data.get(), key::kActiveWhen), "live");
  // OBS also answers an empty string when no default was set, so this line cannot tell an empty
  // default from a missing one.
  EXPECT_STREQ(obs_data_get_default_string(data.get(), key::kVideoSource), "");
  EXPECT_FALSE(obs_data_get_default_bool(data.get(), key::kShowAdvanced));
  EXPECT_STREQ(obs_data_get_default_string(data.get(), key::kUnchecked), "mute");
  // Defaults must stay apart from user values, because OBS saves only the latter with the scene
  // collection.
  EXPECT_FALSE(obs_data_has_user_value(data.get(), key::kLanguage));
  EXPECT_FALSE(obs_data_has_default_value(data.get(), key::kCustomWords));

  const FilterSettings read = read_filter_settings(data.get());
  // Reading pure defaults must equal a default-constructed FilterSettings. The defaults therefore
  // live in two places, the OBS data and the struct's initialisers, and have to be changed
  // together.
  EXPECT_EQ(read, FilterSettings{});
  EXPECT_EQ(read.delay, 2500ms);
  EXPECT_TRUE(read.mute_unchecked);
  EXPECT_FALSE(read.mute);
  EXPECT_TRUE(read.custom_words.empty());
}

// The first group of strings is written into the data as user values; the want_ members are what
// reading them must give.
struct UserValueCase {
  const char* name;
  const char *language, *preset, *mode, *active, *unchecked;
  const char *want_language, *want_preset;
  bool want_mute, want_always, want_mute_unchecked;
};

class UserValues : public FilterSettingsTest,
                   public ::testing::WithParamInterface<UserValueCase> {};

TEST_P(UserValues, AreTakenExactlyAndUnknownOnesFallBack) {
  const UserValueCase& c = GetParam();
  Data data;
  filter_get_defaults(data.get());
  obs_data_set_string(data.get(), key::kLanguage, c.language);
  obs_data_set_string(data.get(), key::kPreset, c.preset);
  obs_data_set_string(data.get(), key::kCensorMode, c.mode);
  obs_data_set_string(data.get(), key::kActiveWhen, c.active);
  obs_data_set_string(data.get(), key::kUnchecked, c.unchecked);
  // The byte FF can never occur in UTF-8. Reading replaces it with U+FFFD, whose encoding is EF BF
  // BD, so the settings hold valid UTF-8 whatever the data held.
  obs_data_set_string(data.get(), key::kVideoSource, "3f2a-\xff");
  const FilterSettings s = read_filter_settings(data.get());
  EXPECT_EQ(s.language, c.want_language);
  EXPECT_EQ(s.preset, c.want_preset);
  EXPECT_EQ(s.mute, c.want_mute);
  EXPECT_EQ(s.always_active, c.want_always);
  EXPECT_EQ(s.mute_unchecked, c.want_mute_unchecked);
  EXPECT_EQ(s.video_source, "3f2a-\xEF\xBF\xBD");
}

// Values match only byte for byte. "Mute" is not "mute", so the mode falls back to beep and
// want_mute is false; "Pass" is not "pass", so unchecked audio stays muted. "standard" counts as
// unknown here, since reading does not rename old presets: that is the work of migrate_settings.
INSTANTIATE_TEST_SUITE_P(
    FilterSettings, UserValues,
    ::testing::Values(UserValueCase{"EveryNonDefaultChoice", "en", "all", "mute", "always", "pass",
                                    "en", "all", true, true, false},
                      UserValueCase{"OtherCaseIsUnknown", "EN", "ALL", "Mute", "Always", "Pass",
                                    "ru", "forbidden", false, false, true},
                      UserValueCase{"TheOtherKnownValues", "ru", "forbidden_profanity", "beep",
                                    "live", "mute", "ru", "forbidden_profanity", false, false,
                                    true},
                      UserValueCase{"UnknownAndEmptyValues", "de", "standard", "", "", "", "ru",
                                    "forbidden", false, false, true},
                      UserValueCase{"SurroundingSpaceIsKept", "en ", "all ", " mute", "always\n",
                                    "pass ", "ru", "forbidden", false, false, true}),
    case_name<UserValueCase>);

struct DelayCase {
  const char* name;
  double secs;
  std::chrono::nanoseconds want;
};

class Delay : public FilterSettingsTest, public ::testing::WithParamInterface<DelayCase> {};

// Two rules meet here: a finite number is clamped to 2 to 10 seconds, while NaN and both
// infinities give the default of 2.5 seconds. Plus infinity thus becomes 2500 ms and not the
// maximum of 10 s.
TEST_P(Delay, IsClampedAndNonFiniteValuesGiveTheDefault) {
  Data data;
  filter_get_defaults(data.get());
  obs_data_set_double(data.get(), key::kDelaySecs, GetParam().secs);
  EXPECT_EQ(read_filter_settings(data.get()).delay, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    FilterSettings, Delay,
    ::testing::Values(DelayCase{"BelowTheMinimum", 1.0, 2s},
                      DelayCase{"AboveTheMaximum", 12.0, 10s}, DelayCase{"Negative", -5.0, 2s},
                      DelayCase{"NotANumber", std::nan(""), 2500ms},
                      DelayCase{"Infinite", std::numeric_limits<double>::infinity(), 2500ms},
                      DelayCase{"MinusInfinite", -std::numeric_limits<double>::infinity(), 2500ms},
                      DelayCase{"Fraction", 3.3, 3s + 300ms}, DelayCase{"TheMinimum", 2.0, 2s},
                      DelayCase{"TheMaximum", 10.0, 10s},
                      DelayCase{"Nanoseconds", 7.123456789, 7123456789ns}),
    case_name<DelayCase>);

TEST_F(FilterSettingsTest, AMissingDelayReadsAsZeroAndSoAsTheMinimum) {
  Data missing;  // no default, no value: OBS gives 0, clamped to the minimum
  // Zero is a finite number, so it goes through the clamp and gives 2 s, not the default of 2.5 s.
  EXPECT_EQ(read_filter_settings(missing.get()).delay, 2s);
}

TEST_F(FilterSettingsTest, DurationsRoundToTheNearestNanosecondWithTiesToEven) {
  EXPECT_EQ(seconds_to_duration(3.3), 3300000000ns);
  EXPECT_EQ(seconds_to_duration(9.999999999), 9999999999ns);
  // j / 1024 s is exactly j * 976562.5 ns: for odd j a tie, which goes to the even neighbour.
  EXPECT_EQ(seconds_to_duration(2049.0 / 1024), 2000976562ns);
  // 2051 * 976562.5 is 2002929687.5, which goes up to the even 2002929688, while 2049 * 976562.5
  // is 2000976562.5 and goes down to 2000976562. Both are needed: rounding halves always up would
  // fail the first, always down the second.
  EXPECT_EQ(seconds_to_duration(2051.0 / 1024), 2002929688ns);
}

TEST_F(FilterSettingsTest, WordListsAreReadFromArraysAndNormalised) {
  Data data;
  filter_get_defaults(data.get());
  // C2 A0 is a no-break space and E2 80 83 an em space, so trimming has to know Unicode spaces and
  // not just ASCII ones.
  data.set_list(key::kCustomWords, {" Слово ", "СЛОВО", "слово", "", nullptr,
                                    "\xC2\xA0word\xE2\x80\x83", "WORD", "bad\xff"});
  data.set_list(key::kAllowedWords, {"ok", "Ok", " ok "});
  // The raw reader keeps order, spaces, duplicates and empty entries, and an item without a value
  // reads as an empty string. Only the invalid byte is replaced at this stage.
  EXPECT_EQ(read_string_list(data.get(), key::kCustomWords),
            (std::vector<std::string>{" Слово ", "СЛОВО", "слово", "", "",
                                      "\xC2\xA0word\xE2\x80\x83", "WORD", "bad\xEF\xBF\xBD"}));
  const FilterSettings s = read_filter_settings(data.get());
  // Normalising trims each word, drops empty ones and compares without regard to case, for
  // Cyrillic too. The first spelling wins: " Слово " gives "Слово", and the later "СЛОВО" and
  // "слово" are dropped as duplicates.
  EXPECT_EQ(s.custom_words, (std::vector<std::string>{"Слово", "word", "bad\xEF\xBF\xBD"}));
  EXPECT_EQ(s.allowed_words, (std::vector<std::string>{"ok"}));
  EXPECT_TRUE(read_string_list(data.get(), "no_such_list").empty());
}

// email and password say which old keys are put into the data before the migration; logged says
// whether a message must follow.
struct CredentialCase {
  const char* name;
  bool email, password, logged;
};

class Credentials : public FilterSettingsTest,
                    public ::testing::WithParamInterface<CredentialCase> {};

TEST_P(Credentials, OfOlderVersionsAreErasedWithOneMessage) {
  const CredentialCase& c = GetParam();
  // The capture has to exist before migrate_settings runs, or the message would be missed.
  hushmark::testing::CaptureLog capture;
  Data data;
  filter_get_defaults(data.get());
  if (c.email) obs_data_set_string(data.get(), key::kLegacyEmail, "a@b.c");
  if (c.password) obs_data_set_string(data.get(), key::kLegacyPassword, "secret");
  migrate_settings(data.get());
  EXPECT_FALSE(obs_data_has_user_value(data.get(), key::kLegacyEmail));
  EXPECT_FALSE(obs_data_has_user_value(data.get(), key::kLegacyPassword));
  const auto records = capture.records();
  // One message covers both keys, so the Both case also expects a count of 1. The assertion is
  // fatal because records[0] is read next.
  ASSERT_EQ(records.size(), c.logged ? 1u : 0u);
  if (c.logged) {
    EXPECT_EQ(records[0].message,
              "removed account credentials left in the scene collection by an older version");
    EXPECT_EQ(records[0].target, "obs_hushmark::filter");
    EXPECT_EQ(records[0].level, log::Level::Info);
  }
}

INSTANTIATE_TEST_SUITE_P(FilterSettings, Credentials,
                         ::testing::Values(CredentialCase{"EmailOnly", true, false, true},
                                           CredentialCase{"PasswordOnly", false, true, true},
                                           CredentialCase{"Both", true, true, true},
                                           CredentialCase{"Neither", false, false, false}),
                         case_name<CredentialCase>);

struct LegacyPresetCase {
  const char* name;
  const char* old_value;
  const char* new_value;
  bool moved;
};

class LegacyPresets : public FilterSettingsTest,
                      public ::testing::WithParamInterface<LegacyPresetCase> {};

// Migration rewrites the stored value, so the test looks into the data and not at the settings
// read from it. Old names match exactly: "Standard" is left as it is and nothing is logged.
TEST_P(LegacyPresets, AreRenamedInTheDataItself) {
  const LegacyPresetCase& c = GetParam();
  hushmark::testing::CaptureLog capture;
  Data data;
  filter_get_defaults(data.get());
  obs_data_set_string(data.get(), key::kPreset, c.old_value);
  migrate_settings(data.get());
  EXPECT_STREQ(obs_data_get_string(data.get(), key::kPreset), c.new_value);
  EXPECT_EQ(capture.contains("censor level of an older version moved to its new name"), c.moved);
}

INSTANTIATE_TEST_SUITE_P(
    FilterSettings, LegacyPresets,
    ::testing::Values(LegacyPresetCase{"Antiban", "antiban", "forbidden", true},
                      LegacyPresetCase{"Mild", "mild", "forbidden_profanity", true},
                      LegacyPresetCase{"Standard", "standard", "forbidden_profanity", true},
                      LegacyPresetCase{"Max", "max", "all", true},
                      LegacyPresetCase{"OtherCaseStays", "Standard", "Standard", false},
                      LegacyPresetCase{"ACurrentValueStays", "all", "all", false}),
    case_name<LegacyPresetCase>);

TEST_F(FilterSettingsTest, TheDefaultPresetIsNoUserValueAndStaysOne) {
  hushmark::testing::CaptureLog capture;
  Data data;
  filter_get_defaults(data.get());
  migrate_settings(data.get());
  // Migration must not turn the default into a user value, which would then be saved and would no
  // longer follow a changed default.
  EXPECT_FALSE(obs_data_has_user_value(data.get(), key::kPreset));
  EXPECT_TRUE(capture.records().empty());
  migrate_settings(nullptr);
}

TEST_F(FilterSettingsTest, AMigratedPresetIsReadInTheSameCreation) {
  Data data;
  filter_get_defaults(data.get());
  obs_data_set_string(data.get(), key::kPreset, "standard");
  obs_data_set_string(data.get(), key::kLegacyEmail, "old@example.com");
  migrate_settings(data.get());
  // Migration has to come before reading: unmigrated, "standard" would be unknown and give
  // "forbidden".
  EXPECT_EQ(read_filter_settings(data.get()).preset, "forbidden_profanity");
  // The JSON text belongs to the data object and is valid while that lives. The parsed copy is a
  // separate object with its own reference, released below; it shows what a saved scene collection
  // would contain.
  obs_data_t* saved = obs_data_create_from_json(obs_data_get_json(data.get()));
  EXPECT_STREQ(obs_data_get_string(saved, key::kPreset), "forbidden_profanity");
  EXPECT_FALSE(obs_data_has_user_value(saved, key::kLegacyEmail));
  obs_data_release(saved);
}

TEST_F(FilterSettingsTest, SettingsCompareFieldByFieldAndListsInOrder) {
  FilterSettings a;
  a.custom_words = {"one", "two"};
  FilterSettings b = a;
  EXPECT_TRUE(settings_equal(a, b));
  b.custom_words = {"two", "one"};
  EXPECT_FALSE(settings_equal(a, b));
  // Going back to a before each change leaves one differing field at a time, so a field left out
  // of the comparison cannot hide behind another.
  b = a;
  b.delay += 1ns;
  EXPECT_FALSE(settings_equal(a, b));
  b = a;
  b.video_source = "x";
  EXPECT_FALSE(settings_equal(a, b));
}

TEST_F(FilterSettingsTest, TheDefaultSettingsGiveTheSessionItsDefaults) {
  // FilterSettings and SessionConfig each carry their own defaults. This equality ties them
  // together, and the literals below pin the values themselves.
  EXPECT_EQ(session_config_from_settings(FilterSettings{}), client::SessionConfig{});
  const client::SessionConfig defaults;
  EXPECT_EQ(defaults.language, "ru");
  EXPECT_EQ(defaults.preset, "forbidden");
  EXPECT_EQ(defaults.delay, 2500ms);
  EXPECT_FALSE(defaults.always_active);
  EXPECT_TRUE(defaults.mute_unchecked);
}

TEST_F(FilterSettingsTest, SessionConfigCarriesTheSessionsShare) {
  FilterSettings s;
  s.language = "en";
  s.preset = "all";
  s.mute = true;
  s.custom_words = {"a"};
  s.allowed_words = {"b"};
  s.always_active = true;
  s.mute_unchecked = false;
  client::SessionConfig c = session_config_from_settings(s);
  EXPECT_EQ(c.language, "en");
  EXPECT_EQ(c.preset, "all");
  EXPECT_EQ(c.custom_words, s.custom_words);
  EXPECT_EQ(c.allowed_words, s.allowed_words);
  EXPECT_EQ(c.delay, 2500ms);
  EXPECT_TRUE(c.always_active);
  EXPECT_FALSE(c.mute_unchecked);
  EXPECT_FALSE(c.has_video_source);
  // The video delay is reported only with a video source set; without one it stays 0, even at a
  // delay of 10 s.
  EXPECT_EQ(c.video_delay_ms, 0u);
  s.delay = 10s;
  EXPECT_EQ(session_config_from_settings(s).video_delay_ms, 0u);
  s.video_source = "uuid";
  s.delay = 2500ms;
  c = session_config_from_settings(s);
  EXPECT_TRUE(c.has_video_source);
  EXPECT_EQ(c.video_delay_ms, 2500u);
  // The milliseconds are cut off, not rounded: 3300.999999 ms gives 3300, not 3301.
  s.delay = 3s + 300999999ns;
  EXPECT_EQ(session_config_from_settings(s).video_delay_ms, 3300u);
}

TEST_F(FilterSettingsTest, AudioConfigGivesTheDelayInFrames) {
  FilterSettings s;
  s.mute = true;
  // 2.5 s at 48000 frames a second are 120000 frames.
  EXPECT_EQ(audio_config_from_settings(s, 48000), (AudioConfig{120000, 48000, true}));
  EXPECT_EQ(delay_in_frames(2500ms, 44100), 110250u);
  // The product is 2.5 frames. Ties to even, the rule of seconds_to_duration, would give 2 here,
  // so the two roundings must not be merged.
  EXPECT_EQ(delay_in_frames(2500ms, 1), 3u);  // half away from zero
  EXPECT_EQ(delay_in_frames(3s + 300ms, 48000), 158400u);
  // A negative delay gives 0 and does not wrap round to a huge unsigned count.
  EXPECT_EQ(delay_in_frames(-1s, 48000), 0u);
  // About 9.2e9 seconds times 4.3e9 frames is roughly 4e19, above the 64-bit maximum of about
  // 1.8e19, so the result has to stop at that maximum.
  EXPECT_EQ(
      delay_in_frames(std::chrono::nanoseconds::max(), std::numeric_limits<std::uint32_t>::max()),
      std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace hushmark::obs
