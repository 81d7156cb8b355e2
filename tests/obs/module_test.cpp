// The built hushmark.so as OBS runs it: loaded from its file with the repository's data folder,
// its filter created on real audio sources and driven through OBS (settings, loading, enabling,
// removal, destruction), its sessions going live against the loopback services, its locale
// following OBS's and its entry points answering as OBS expects.

#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "src/lib/source_uuid.hpp"
#include "tests/obs/audio_pump.hpp"
#include "tests/obs/module_filter.hpp"
#include "tests/obs/module_log.hpp"
#include "tests/obs/obs_host.hpp"
#include "tests/obs/process_module.hpp"
#include "tests/obs/test_mic.hpp"
#include "tests/obs/test_outputs.hpp"
#include "tests/obs/video_source_harness.hpp"
#include "tests/support/eventually.hpp"

namespace hushmark::testing {
namespace {

using namespace std::chrono_literals;
using obs::DataRef;
using obs::SourceRef;

// The text of key in one of the repository's locale files.
std::string locale_file_text(const char* locale, const std::string& key) {
  std::ifstream file(std::string(HUSHMARK_DATA_DIR) + "/locale/" + locale + ".ini");
  std::string line;
  while (std::getline(file, line))
    if (line.starts_with(key + "=\""))
      return line.substr(key.size() + 2, line.size() - key.size() - 3);
  return {};
}

DataRef settings_with(std::initializer_list<std::pair<const char*, const char*>> strings,
                      double delay_secs = 2.5) {
  DataRef settings(obs_data_create());
  for (const auto& [key, value] : strings) obs_data_set_string(settings.get(), key, value);
  obs_data_set_double(settings.get(), "delay_secs", delay_secs);
  return settings;
}

std::vector<FilterSnapshot> delay_filters_on(obs_source_t* source) {
  return marked_filters_of(source);
}

// The lines this filter's session logged, for a failure's message.
std::string session_log(const ModuleFilter& filter) {
  const std::string mark = fmt::format("session {}", filter.session);
  std::string out;
  for (const auto& line : ObsHost::get().log())
    if (line.text.find(mark) != std::string::npos) out += line.text + "\n";
  return out;
}

template <class Fn>
Fn module_function(const char* name) {
  return reinterpret_cast<Fn>(module_symbol(name));
}

TEST(Module, LoadsRegistersTheFilterAndLogsItsVersion) {
  obs_module_t* module = hushmark_module();
  EXPECT_TRUE(ObsHost::get().log_contains(LOG_INFO, hushmark_line("version 1.1.3 loaded")));
  EXPECT_STREQ(obs_get_module_name(module), "Hushmark");
  EXPECT_STREQ(obs_get_module_author(module), "Hushmark");
  EXPECT_EQ(module_function<uint32_t (*)()>("obs_module_ver")(), 0x1e000000u);
  EXPECT_EQ(obs_get_module_description(module), locale_file_text("en-US", "Module.Description"));
  EXPECT_EQ(obs_source_get_display_name("hushmark_filter"),
            locale_file_text("en-US", "Filter.Name"));
  EXPECT_EQ(module_function<obs_module_t* (*)()>("obs_current_module")(), module);
}

TEST(Module, GetStringNeedsAKeyAndAPlaceForTheText) {
  hushmark_module();
  auto get_string = module_function<bool (*)(const char*, const char**)>("obs_module_get_string");
  const char* text = nullptr;
  EXPECT_TRUE(get_string("Filter.Name", &text));
  EXPECT_EQ(std::string(text), locale_file_text("en-US", "Filter.Name"));
  EXPECT_FALSE(get_string(nullptr, &text));
  EXPECT_FALSE(get_string("Filter.Name", nullptr));
  EXPECT_FALSE(get_string("No.Such.Key", &text));
}

TEST(Module, ALocaleChangeSwitchesTheTextsAndKeepsEarlierOnesReadable) {
  obs_module_t* module = hushmark_module();
  const char* english = obs_get_module_description(module);
  const std::string english_copy = english;
  obs_set_locale("ru-RU");
  EXPECT_EQ(obs_source_get_display_name("hushmark_filter"),
            locale_file_text("ru-RU", "Filter.Name"));
  EXPECT_EQ(obs_get_module_description(module), locale_file_text("ru-RU", "Module.Description"));
  EXPECT_EQ(std::string(english), english_copy) << "a text handed out before stays readable";
  obs_set_locale("en-US");
  EXPECT_EQ(obs_source_get_display_name("hushmark_filter"),
            locale_file_text("en-US", "Filter.Name"));
}

TEST(Module, ASecondLoadRegistersAgainAndLogsAgain) {
  hushmark_module();
  const std::string loaded = hushmark_line("version 1.1.3 loaded");
  const std::size_t before = log_count(LOG_INFO, loaded);
  EXPECT_TRUE(module_function<bool (*)()>("obs_module_load")());
  EXPECT_EQ(log_count(LOG_INFO, loaded), before + 1);
  EXPECT_TRUE(ObsHost::get().log_contains(
      LOG_WARNING,
      "obs_register_source: Source 'hushmark_filter' already exists!  Duplicate library?"));
  // The filter still works as registered the first time.
  SourceRef mic = create_mic("Mic Again");
  ModuleFilter filter = add_hushmark_filter(mic.get());
  EXPECT_NE(filter.session, 0u);
}

TEST(Lifecycle, SettingsLoadingEnablingRemovalAndDestructionReachSessionAndVideoSync) {
  load_obs_filters();
  hushmark_module();
  SourceRef mic = create_mic("Mic Life");
  SourceRef camera = create_async_video_source("Camera Life");
  AudioPump pump({mic.get()});
  ModuleFilter filter = add_hushmark_filter(mic.get());
  ASSERT_NE(filter.session, 0u) << "an instance";
  ASSERT_TRUE(wait_for_log(LOG_INFO, status_line(filter, "Standby"))) << "not on air";

  // The "enable" signal: the session sees the filter disabled and enabled again.
  obs_source_set_enabled(filter.filter.get(), false);
  ASSERT_TRUE(wait_for_log(LOG_INFO, status_line(filter, "Disabled")));
  obs_source_set_enabled(filter.filter.get(), true);
  // A loaded machine may pass through another status on the way (a count above 2); the log
  // of this session says which if Standby never comes back.
  ASSERT_TRUE(
      eventually([&] { return log_count(LOG_INFO, status_line(filter, "Standby")) >= 2; }, 15s))
      << session_log(filter);

  // An update: active also off air, and the camera kept in step.
  const std::string camera_uuid = obs::source_uuid(camera.get());
  DataRef always =
      settings_with({{"active_when", "always"}, {"video_source", camera_uuid.c_str()}});
  obs_source_update(filter.filter.get(), always.get());
  ASSERT_TRUE(wait_for_log(LOG_INFO, live_line(filter)));
  auto delays = delay_filters_on(camera.get());
  ASSERT_EQ(delays.size(), 1u);
  EXPECT_EQ(delays[0].delay_ms, 2500);

  DataRef longer =
      settings_with({{"active_when", "always"}, {"video_source", camera_uuid.c_str()}}, 4.0);
  obs_source_update(filter.filter.get(), longer.get());
  delays = delay_filters_on(camera.get());
  ASSERT_EQ(delays.size(), 1u);
  EXPECT_EQ(delays[0].delay_ms, 4000);

  // Disabled, the filter asks for no delay any more; enabled, again.
  obs_source_set_enabled(filter.filter.get(), false);
  EXPECT_TRUE(delay_filters_on(camera.get()).empty());
  obs_source_set_enabled(filter.filter.get(), true);
  ASSERT_EQ(delay_filters_on(camera.get()).size(), 1u);

  // Loading settings that name the camera again places the delay filter again, even unchanged.
  // The lookup hands out a reference of its own: held, so that it is released.
  SourceRef placed(obs_source_get_filter_by_name(camera.get(), delays[0].name.c_str()));
  ASSERT_TRUE(placed);
  obs_source_filter_remove(camera.get(), placed.get());
  ASSERT_TRUE(delay_filters_on(camera.get()).empty());
  DataRef loaded(obs_source_get_settings(filter.filter.get()));
  obs_source_load(filter.filter.get());
  ASSERT_EQ(delay_filters_on(camera.get()).size(), 1u);
  EXPECT_EQ(delay_filters_on(camera.get())[0].delay_ms, 4000);

  // Leaving a source that stays: the camera no longer carries a delay filter.
  obs_source_filter_remove(mic.get(), filter.filter.get());
  EXPECT_TRUE(delay_filters_on(camera.get()).empty());

  filter.filter.reset();
  ASSERT_TRUE(wait_for_log(LOG_INFO, stopped_line(filter)));
  EXPECT_TRUE(process_account().live().wait_until(
      [](const auto& all) { return !all.empty() && !all.back().open; }, 5s))
      << "the live connection ends with the session";
}

TEST(Lifecycle, AFilterWhoseVideoSourceIsItsOwnParentNeverDeadlocks) {
  load_obs_filters();
  hushmark_module();
  // OBS's video thread ticks the filter and renders the parent through its filters (the delay
  // filter among them) while the changes below add, change and remove that delay filter.
  start_obs_video();
  SourceRef camera_mic = create_mic("Camera Mic", true);
  obs_set_output_source(3, camera_mic.get());
  const std::string uuid = obs::source_uuid(camera_mic.get());
  DataRef settings = settings_with({{"video_source", uuid.c_str()}});
  ModuleFilter filter = add_hushmark_filter(camera_mic.get(), settings.get());
  ASSERT_NE(filter.session, 0u);
  ASSERT_EQ(delay_filters_on(camera_mic.get()).size(), 1u);

  // Audio runs through the filter (and the parent's filter list) while settings, loading and
  // the enabled state change the delay filter on the same parent.
  AudioPump pump({camera_mic.get()});
  auto changes = std::async(std::launch::async, [&] {
    for (int i = 0; i < 60; ++i) {
      DataRef next = settings_with({{"video_source", uuid.c_str()}}, 2.0 + (i % 8));
      obs_source_update(filter.filter.get(), next.get());
      if (i % 10 == 0) obs_source_load(filter.filter.get());
      if (i % 7 == 0) {
        obs_source_set_enabled(filter.filter.get(), false);
        obs_source_set_enabled(filter.filter.get(), true);
      }
    }
  });
  ASSERT_EQ(changes.wait_for(60s), std::future_status::ready) << "deadlocked";
  changes.get();
  EXPECT_GT(pump.buffers(), 0u);
  auto delays = delay_filters_on(camera_mic.get());
  ASSERT_EQ(delays.size(), 1u);
  EXPECT_EQ(delays[0].delay_ms, (2 + 59 % 8) * 1000);
  pump.stop();
  obs_source_filter_remove(camera_mic.get(), filter.filter.get());
  EXPECT_TRUE(delay_filters_on(camera_mic.get()).empty());
  obs_set_output_source(3, nullptr);
  filter.filter.reset();
  camera_mic.reset();
  obs_wait_for_destroy_queue();
}

TEST(Lifecycle, OneOfTwoFiltersIsLiveAndTheOtherIsBusyWithTheHoldersCurrentName) {
  hushmark_module();
  SourceRef first_mic = create_mic("Mic A");
  SourceRef second_mic = create_mic("Mic B");
  AudioPump pump({first_mic.get(), second_mic.get()});
  ModuleFilter first = add_hushmark_filter(first_mic.get());
  ASSERT_TRUE(wait_for_log(LOG_INFO, status_line(first, "Standby")));
  // Once audio has passed the filter (which notes its parent there), the parent is renamed;
  // the session goes live under the new name, which the other filter's session then shows.
  const auto buffers = pump.buffers();
  ASSERT_TRUE(eventually([&] { return pump.buffers() > buffers + 2; }));
  obs_source_set_name(first_mic.get(), "Studio \"A\"");
  DataRef always = settings_with({{"active_when", "always"}});
  obs_source_update(first.filter.get(), always.get());
  ASSERT_TRUE(wait_for_log(LOG_INFO, live_line(first)));
  ModuleFilter second = add_hushmark_filter(second_mic.get(), always.get());
  ASSERT_TRUE(wait_for_log(LOG_INFO, status_line(second, R"(Busy { holder: "Studio \"A\"" })")));

  // A filter ends when OBS lets go of it: removed from its source and released.
  obs_source_filter_remove(first_mic.get(), first.filter.get());
  first.filter.reset();
  ASSERT_TRUE(wait_for_log(LOG_INFO, stopped_line(first)));
  ASSERT_TRUE(wait_for_log(LOG_INFO, live_line(second)));
  obs_source_filter_remove(second_mic.get(), second.filter.get());
  second.filter.reset();
  ASSERT_TRUE(wait_for_log(LOG_INFO, stopped_line(second)));
}

TEST(Lifecycle, OnlyAStreamingOrRecordingOutputPutsTheParentOnAir) {
  hushmark_module();
  SourceRef mic = create_mic("Mic Air");
  AudioPump pump({mic.get()});
  obs_set_output_source(2, mic.get());
  TestOutput replay("replay_buffer");
  TestOutput virtualcam("virtualcam_output");
  ASSERT_TRUE(replay.start());
  ASSERT_TRUE(virtualcam.start());
  ModuleFilter filter = add_hushmark_filter(mic.get());
  ASSERT_TRUE(wait_for_log(LOG_INFO, status_line(filter, "Standby")));

  TestOutput stream(kStreamOutputId);
  ASSERT_TRUE(stream.start());
  ASSERT_TRUE(wait_for_log(LOG_INFO, live_line(filter)));
  EXPECT_FALSE(ObsHost::get().log_contains(LOG_INFO, status_line(filter, "NoAudio")))
      << "audio flowed all along";

  stream.stop();
  obs_source_filter_remove(mic.get(), filter.filter.get());
  filter.filter.reset();
  ASSERT_TRUE(wait_for_log(LOG_INFO, stopped_line(filter)));
  obs_set_output_source(2, nullptr);
  pump.stop();
  mic.reset();
  // With OBS's video running, sources are destroyed on its graphics side: before OBS shuts
  // down, not while it does.
  obs_wait_for_destroy_queue();
}

}  // namespace
}  // namespace hushmark::testing
