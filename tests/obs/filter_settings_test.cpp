// Filter settings read from and migrated in real OBS settings data.

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/filter/filter_settings.hpp"
#include "tests/obs/obs_host.hpp"
#include "tests/support/capture_log.hpp"

namespace hushmark::obs {
namespace {

using namespace std::chrono_literals;
using testing::ObsHost;

// An owned obs_data_t for one test.
class Data {
 public:
  Data() : data_(obs_data_create()) {}
  ~Data() { obs_data_release(data_); }
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;
  obs_data_t* get() const { return data_; }

  // An editable string list as the OBS properties write it.
  void set_list(const char* key, const std::vector<const char*>& values) {
    obs_data_array_t* array = obs_data_array_create();
    for (const char* value : values) {
      obs_data_t* item = obs_data_create();
      if (value != nullptr) obs_data_set_string(item, "value", value);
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
  void SetUp() override { ObsHost::get(); }
};

TEST_F(FilterSettingsTest, DefaultsAreWrittenAsOBSDefaultsAndReadBack) {
  Data data;
  filter_get_defaults(data.get());
  filter_get_defaults(nullptr);
  EXPECT_STREQ(obs_data_get_default_string(data.get(), "language"), "ru");
  EXPECT_STREQ(obs_data_get_default_string(data.get(), "preset"), "forbidden");
  EXPECT_STREQ(obs_data_get_default_string(data.get(), "censor_mode"), "beep");
  EXPECT_DOUBLE_EQ(obs_data_get_default_double(data.get(), "delay_secs"), 2.5);
  EXPECT_STREQ(obs_data_get_default_string(data.get(), "active_when"), "live");
  EXPECT_STREQ(obs_data_get_default_string(data.get(), "video_source"), "");
  EXPECT_FALSE(obs_data_get_default_bool(data.get(), "show_advanced"));
  EXPECT_STREQ(obs_data_get_default_string(data.get(), "unchecked"), "mute");
  EXPECT_FALSE(obs_data_has_user_value(data.get(), "language"));
  EXPECT_FALSE(obs_data_has_default_value(data.get(), "custom_words"));

  const FilterSettings read = read_filter_settings(data.get());
  EXPECT_EQ(read, FilterSettings{});
  EXPECT_EQ(read.delay, 2500ms);
  EXPECT_TRUE(read.mute_unchecked);
  EXPECT_FALSE(read.mute);
  EXPECT_TRUE(read.custom_words.empty());
}

TEST_F(FilterSettingsTest, UserValuesAreTakenExactlyAndUnknownOnesFallBack) {
  struct Case {
    const char *language, *preset, *mode, *active, *unchecked;
    const char *want_language, *want_preset;
    bool want_mute, want_always, want_mute_unchecked;
  };
  const Case cases[] = {
      {"en", "all", "mute", "always", "pass", "en", "all", true, true, false},
      {"EN", "ALL", "Mute", "Always", "Pass", "ru", "forbidden", false, false, true},
      {"ru", "forbidden_profanity", "beep", "live", "mute", "ru", "forbidden_profanity", false,
       false, true},
      {"de", "standard", "", "", "", "ru", "forbidden", false, false, true},
      {"en ", "all ", " mute", "always\n", "pass ", "ru", "forbidden", false, false, true},
  };
  for (const Case& c : cases) {
    Data data;
    filter_get_defaults(data.get());
    obs_data_set_string(data.get(), "language", c.language);
    obs_data_set_string(data.get(), "preset", c.preset);
    obs_data_set_string(data.get(), "censor_mode", c.mode);
    obs_data_set_string(data.get(), "active_when", c.active);
    obs_data_set_string(data.get(), "unchecked", c.unchecked);
    obs_data_set_string(data.get(), "video_source", "3f2a-\xff");
    const FilterSettings s = read_filter_settings(data.get());
    EXPECT_EQ(s.language, c.want_language) << c.language;
    EXPECT_EQ(s.preset, c.want_preset) << c.preset;
    EXPECT_EQ(s.mute, c.want_mute) << c.mode;
    EXPECT_EQ(s.always_active, c.want_always) << c.active;
    EXPECT_EQ(s.mute_unchecked, c.want_mute_unchecked) << c.unchecked;
    EXPECT_EQ(s.video_source, "3f2a-\xEF\xBF\xBD");
  }
}

TEST_F(FilterSettingsTest, DelayIsClampedAndNonFiniteValuesGiveTheDefault) {
  struct Case {
    double secs;
    std::chrono::nanoseconds want;
  };
  const Case cases[] = {
      {1.0, 2s},
      {12.0, 10s},
      {-5.0, 2s},
      {std::nan(""), 2500ms},
      {std::numeric_limits<double>::infinity(), 2500ms},
      {-std::numeric_limits<double>::infinity(), 2500ms},
      {3.3, 3s + 300ms},
      {2.0, 2s},
      {10.0, 10s},
      {7.123456789, 7123456789ns},
  };
  for (const Case& c : cases) {
    Data data;
    filter_get_defaults(data.get());
    obs_data_set_double(data.get(), "delay_secs", c.secs);
    EXPECT_EQ(read_filter_settings(data.get()).delay, c.want) << c.secs;
  }
  Data missing;  // no default, no value: OBS gives 0, clamped to the minimum
  EXPECT_EQ(read_filter_settings(missing.get()).delay, 2s);
}

TEST_F(FilterSettingsTest, DurationsRoundToTheNearestNanosecondWithTiesToEven) {
  EXPECT_EQ(seconds_to_duration(3.3), 3300000000ns);
  EXPECT_EQ(seconds_to_duration(9.999999999), 9999999999ns);
  // j / 1024 s is exactly j * 976562.5 ns: for odd j a tie, which goes to the even neighbour.
  EXPECT_EQ(seconds_to_duration(2049.0 / 1024), 2000976562ns);
  EXPECT_EQ(seconds_to_duration(2051.0 / 1024), 2002929688ns);
}

TEST_F(FilterSettingsTest, WordListsAreReadFromArraysAndNormalised) {
  Data data;
  filter_get_defaults(data.get());
  data.set_list("custom_words", {" Слово ", "СЛОВО", "слово", "", nullptr,
                                 "\xC2\xA0word\xE2\x80\x83", "WORD", "bad\xff"});
  data.set_list("allowed_words", {"ok", "Ok", " ok "});
  EXPECT_EQ(read_string_list(data.get(), "custom_words"),
            (std::vector<std::string>{" Слово ", "СЛОВО", "слово", "", "",
                                      "\xC2\xA0word\xE2\x80\x83", "WORD", "bad\xEF\xBF\xBD"}));
  const FilterSettings s = read_filter_settings(data.get());
  EXPECT_EQ(s.custom_words, (std::vector<std::string>{"Слово", "word", "bad\xEF\xBF\xBD"}));
  EXPECT_EQ(s.allowed_words, (std::vector<std::string>{"ok"}));
  EXPECT_TRUE(read_string_list(data.get(), "no_such_list").empty());
}

TEST_F(FilterSettingsTest, CredentialsOfOlderVersionsAreErasedWithOneMessage) {
  struct Case {
    bool email, password, logged;
  };
  for (const Case c : {Case{true, false, true}, Case{false, true, true}, Case{true, true, true},
                       Case{false, false, false}}) {
    hushmark::testing::CaptureLog capture;
    Data data;
    filter_get_defaults(data.get());
    if (c.email) obs_data_set_string(data.get(), "email", "a@b.c");
    if (c.password) obs_data_set_string(data.get(), "password", "secret");
    migrate_settings(data.get());
    EXPECT_FALSE(obs_data_has_user_value(data.get(), "email"));
    EXPECT_FALSE(obs_data_has_user_value(data.get(), "password"));
    const auto records = capture.records();
    ASSERT_EQ(records.size(), c.logged ? 1u : 0u);
    if (c.logged) {
      EXPECT_EQ(records[0].message,
                "removed account credentials left in the scene collection by an older version");
      EXPECT_EQ(records[0].target, "obs_hushmark::filter");
      EXPECT_EQ(records[0].level, log::Level::Info);
    }
  }
}

TEST_F(FilterSettingsTest, LegacyPresetsAreRenamedInTheDataItself) {
  struct Case {
    const char* old_value;
    const char* new_value;
    bool moved;
  };
  const Case cases[] = {{"antiban", "forbidden", true},
                        {"mild", "forbidden_profanity", true},
                        {"standard", "forbidden_profanity", true},
                        {"max", "all", true},
                        {"Standard", "Standard", false},
                        {"all", "all", false}};
  for (const Case& c : cases) {
    hushmark::testing::CaptureLog capture;
    Data data;
    filter_get_defaults(data.get());
    obs_data_set_string(data.get(), "preset", c.old_value);
    migrate_settings(data.get());
    EXPECT_STREQ(obs_data_get_string(data.get(), "preset"), c.new_value);
    EXPECT_EQ(capture.contains("censor level of an older version moved to its new name"), c.moved);
  }
  // The default is no user value and stays one.
  hushmark::testing::CaptureLog capture;
  Data data;
  filter_get_defaults(data.get());
  migrate_settings(data.get());
  EXPECT_FALSE(obs_data_has_user_value(data.get(), "preset"));
  EXPECT_TRUE(capture.records().empty());
  migrate_settings(nullptr);
}

TEST_F(FilterSettingsTest, AMigratedPresetIsReadInTheSameCreation) {
  Data data;
  filter_get_defaults(data.get());
  obs_data_set_string(data.get(), "preset", "standard");
  obs_data_set_string(data.get(), "email", "old@example.com");
  migrate_settings(data.get());
  EXPECT_EQ(read_filter_settings(data.get()).preset, "forbidden_profanity");
  obs_data_t* saved = obs_data_create_from_json(obs_data_get_json(data.get()));
  EXPECT_STREQ(obs_data_get_string(saved, "preset"), "forbidden_profanity");
  EXPECT_FALSE(obs_data_has_user_value(saved, "email"));
  obs_data_release(saved);
}

TEST_F(FilterSettingsTest, SettingsCompareFieldByFieldAndListsInOrder) {
  FilterSettings a;
  a.custom_words = {"one", "two"};
  FilterSettings b = a;
  EXPECT_TRUE(settings_equal(a, b));
  b.custom_words = {"two", "one"};
  EXPECT_FALSE(settings_equal(a, b));
  b = a;
  b.delay += 1ns;
  EXPECT_FALSE(settings_equal(a, b));
  b = a;
  b.video_source = "x";
  EXPECT_FALSE(settings_equal(a, b));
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
  EXPECT_EQ(c.video_delay_ms, 0u);
  s.delay = 10s;
  EXPECT_EQ(session_config_from_settings(s).video_delay_ms, 0u);
  s.video_source = "uuid";
  s.delay = 2500ms;
  c = session_config_from_settings(s);
  EXPECT_TRUE(c.has_video_source);
  EXPECT_EQ(c.video_delay_ms, 2500u);
  s.delay = 3s + 300999999ns;
  EXPECT_EQ(session_config_from_settings(s).video_delay_ms, 3300u);
}

TEST_F(FilterSettingsTest, AudioConfigGivesTheDelayInFrames) {
  FilterSettings s;
  s.mute = true;
  EXPECT_EQ(audio_config_from_settings(s, 48000), (AudioConfig{120000, 48000, true}));
  EXPECT_EQ(delay_in_frames(2500ms, 44100), 110250u);
  EXPECT_EQ(delay_in_frames(2500ms, 1), 3u);  // half away from zero
  EXPECT_EQ(delay_in_frames(3s + 300ms, 48000), 158400u);
  EXPECT_EQ(delay_in_frames(-1s, 48000), 0u);
  EXPECT_EQ(
      delay_in_frames(std::chrono::nanoseconds::max(), std::numeric_limits<std::uint32_t>::max()),
      std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace hushmark::obs
