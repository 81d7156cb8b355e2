// The lifecycle callbacks called as OBS calls them, on records whose insides the test can see:
// what an update or a load queues for the audio thread and registers with video sync, the keys
// filters take, and what removal and destruction leave behind. The plug-in context is the
// process's, built against the loopback services.

#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "src/filter/filter_lifecycle.hpp"
#include "src/filter/video_sync/video_sync.hpp"
#include "tests/obs/obs_host.hpp"
#include "tests/obs/process_module.hpp"
#include "tests/obs/test_mic.hpp"

namespace hushmark::obs {
namespace {

// A filter instance made by filter_create on a stand-in source (the callbacks only need a
// source for its signals and its enabled state), destroyed with the test.
class Instance {
 public:
  explicit Instance(obs_data_t* settings = nullptr) {
    testing::process_account();  // the environment the process's context is built from
    DataRef own(obs_data_create());
    source_ = testing::create_mic("Filter source");
    state_ = static_cast<FilterState*>(
        filter_create(settings != nullptr ? settings : own.get(), source_.get()));
  }
  ~Instance() { filter_destroy(state_); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  FilterState* operator->() const { return state_; }
  FilterState* get() const { return state_; }
  obs_source_t* source() const { return source_.get(); }

  // The audio settings queued for the audio thread since the last look.
  std::size_t queued_configs() const {
    std::size_t n = 0;
    while (state_->audio->audio.config_rx.try_receive()) ++n;
    return n;
  }
  std::optional<VideoSyncRegistration> registration() const {
    auto all = video_sync().registrations();
    auto found = all.find(state_->entry.key());
    if (found == all.end()) return std::nullopt;
    return found->second;
  }

 private:
  SourceRef source_;
  FilterState* state_ = nullptr;
};

DataRef settings_of(const char* language, const char* video_source, double delay_secs = 2.5) {
  DataRef settings(obs_data_create());
  obs_data_set_string(settings.get(), "language", language);
  obs_data_set_string(settings.get(), "video_source", video_source);
  obs_data_set_double(settings.get(), "delay_secs", delay_secs);
  return settings;
}

TEST(FilterLifecycle, CreationRegistersTheSettingsAndConnectsEnable) {
  DataRef settings = settings_of("en", "some-uuid", 3.3);
  Instance filter(settings.get());
  ASSERT_NE(filter.get(), nullptr);
  EXPECT_TRUE(filter->enable_connected.load());
  EXPECT_EQ(filter->sample_rate, 48000u);
  EXPECT_EQ(filter->settings.language, "en");
  EXPECT_EQ(filter.registration(), (VideoSyncRegistration{"some-uuid", 3300, true}));
  EXPECT_EQ(filter->audio->audio.config.delay_samples, 158400u);
  EXPECT_EQ(filter.queued_configs(), 0u);
}

TEST(FilterLifecycle, KeysFollowOneAnotherAlsoAcrossDestroyedFilters) {
  std::uint64_t first = 0;
  {
    Instance a;
    ASSERT_NE(a.get(), nullptr);
    first = a->entry.key();
  }
  Instance b;
  Instance c;
  ASSERT_NE(b.get(), nullptr);
  ASSERT_NE(c.get(), nullptr);
  EXPECT_EQ(b->entry.key(), first + 1);
  EXPECT_EQ(c->entry.key(), first + 2);
}

TEST(FilterLifecycle, EqualSettingsQueueNothingButAnEnabledChangeIsStillRegistered) {
  DataRef settings = settings_of("ru", "cam");
  Instance filter(settings.get());
  ASSERT_NE(filter.get(), nullptr);
  filter_update(filter.get(), settings.get());
  EXPECT_EQ(filter.queued_configs(), 0u);

  // The source disabled while the entry still says enabled (as if the signal had not come yet).
  obs_source_set_enabled(filter.source(), false);
  {
    std::lock_guard lock(filter->entry_lock);
    filter->entry.enabled = true;
    register_video_sync(filter->entry);
  }
  ASSERT_EQ(filter.registration(), (VideoSyncRegistration{"cam", 2500, true}));
  filter_update(filter.get(), settings.get());
  EXPECT_EQ(filter.queued_configs(), 0u);
  EXPECT_EQ(filter.registration(), (VideoSyncRegistration{"cam", 2500, false}));
}

TEST(FilterLifecycle, ALanguageChangeQueuesAudioSettingsAndLeavesVideoSyncAlone) {
  DataRef settings = settings_of("ru", "cam");
  Instance filter(settings.get());
  ASSERT_NE(filter.get(), nullptr);
  DataRef english = settings_of("en", "cam");
  filter_update(filter.get(), english.get());
  EXPECT_EQ(filter.queued_configs(), 1u);
  EXPECT_EQ(filter->settings.language, "en");
  EXPECT_EQ(filter.registration(), (VideoSyncRegistration{"cam", 2500, true}));

  DataRef longer = settings_of("en", "other", 4.0);
  filter_update(filter.get(), longer.get());
  EXPECT_EQ(filter.queued_configs(), 1u);
  EXPECT_EQ(filter.registration(), (VideoSyncRegistration{"other", 4000, true}));
}

TEST(FilterLifecycle, LoadMigratesAndRegistersEvenWhenNothingChanged) {
  DataRef settings = settings_of("ru", "cam");
  Instance filter(settings.get());
  ASSERT_NE(filter.get(), nullptr);
  // Registered afresh from the settings, even though they are the stored ones.
  video_sync().unregister(filter->entry.key());
  filter_load(filter.get(), settings.get());
  EXPECT_EQ(filter.queued_configs(), 0u);
  EXPECT_EQ(filter.registration(), (VideoSyncRegistration{"cam", 2500, true}));

  DataRef legacy = settings_of("ru", "cam");
  obs_data_set_string(legacy.get(), "preset", "max");
  filter_load(filter.get(), legacy.get());
  EXPECT_STREQ(obs_data_get_string(legacy.get(), "preset"), "all");
  EXPECT_EQ(filter->settings.preset, "all");
  EXPECT_EQ(filter.queued_configs(), 1u);
}

TEST(FilterLifecycle, RemovalEndsTheRegistrationAndTheEnableHandlerOnce) {
  DataRef settings = settings_of("ru", "cam");
  Instance filter(settings.get());
  ASSERT_NE(filter.get(), nullptr);
  filter_remove(filter.get(), nullptr);
  EXPECT_FALSE(filter->enable_connected.load());
  EXPECT_EQ(filter.registration(), std::nullopt);
  EXPECT_TRUE(filter->entry.video_source.empty());
  EXPECT_TRUE(filter->entry.enabled) << "the enabled flag stays";
  // The handler is gone: enabling changes nothing any more.
  obs_source_set_enabled(filter.source(), false);
  EXPECT_TRUE(filter->entry.enabled);
  filter_remove(filter.get(), nullptr);  // a second removal finds nothing to disconnect
}

TEST(FilterLifecycle, TheSettingsSnapshotIsTheStoredCopy) {
  DataRef settings = settings_of("en", "cam", 7.0);
  Instance filter(settings.get());
  ASSERT_NE(filter.get(), nullptr);
  const FilterSettings copy = settings_snapshot(*filter.get());
  EXPECT_EQ(copy, filter->settings);
  EXPECT_EQ(copy.delay, std::chrono::seconds(7));
}

}  // namespace
}  // namespace hushmark::obs
