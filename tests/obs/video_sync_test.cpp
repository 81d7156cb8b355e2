// Video sync inside a real libobs, with OBS's own asynchronous video delay filter.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "src/filter/video_sync/apply_video_delay.hpp"
#include "src/filter/video_sync/delay_filter_plan.hpp"
#include "src/filter/video_sync/video_sync.hpp"
#include "src/filter/video_sync/video_sync_entry.hpp"
#include "src/filter/video_sync/video_tick.hpp"
#include "src/lib/locale.hpp"
#include "src/lib/obs_logger.hpp"
#include "src/lib/source_uuid.hpp"
#include "tests/obs/obs_host.hpp"
#include "tests/obs/video_source_harness.hpp"
#include "tests/support/capture_log.hpp"

namespace hushmark::obs {
namespace {

using namespace std::chrono_literals;
using testing::add_delay_filter;
using testing::create_async_video_source;
using testing::DelayFilterSetup;
using testing::FilterSnapshot;
using testing::marked_filters_of;
using testing::ObsHost;
using Lines = std::vector<std::string>;

constexpr std::string_view kTarget = "obs_hushmark::filter::video_sync";
constexpr const char* kMissingUuid = "5b0c6e0e-0000-4000-8000-00000000dead";

// Names each case of a parameterised suite after its name field, which has to be unique in the
// suite and, for gtest, made of letters, digits and underscores.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// The delays of the module's delay filters on a source, in OBS's filter order.
std::vector<std::int64_t> marked_delays(obs_source_t* source) {
  std::vector<std::int64_t> delays;
  for (const FilterSnapshot& filter : marked_filters_of(source)) delays.push_back(filter.delay_ms);
  return delays;
}

// One call of the tested video sync into apply_video_delay.
struct Applied {
  std::string source;
  // None asks for the removal of the module's delay filter.
  std::optional<std::int64_t> wanted;
  bool found;

  friend bool operator==(const Applied&, const Applied&) = default;
  friend void PrintTo(const Applied& applied, std::ostream* out) {
    *out << "{" << applied.source << ", "
         << (applied.wanted ? std::to_string(*applied.wanted) : "none") << ", "
         << (applied.found ? "found" : "missing") << "}";
  }
};

// A saved source that no longer exists: its UUID names nothing until the data is loaded again.
struct GoneSource {
  std::string uuid;
  DataRef data;
};

GoneSource make_gone_source(const char* name) {
  SourceRef source = create_async_video_source(name);
  // Saved while the source still exists; the data carries the UUID, so a source loaded from it
  // answers to the same one.
  GoneSource gone{source_uuid(source.get()), DataRef(obs_save_source(source.get()))};
  source.reset();
  // Without the wait the UUID could still lead to the source that is being destroyed.
  testing::wait_for_destruction();
  return gone;
}

// Runs each test against its own VideoSync, whose applications pass through apply() on the way to
// the real apply_video_delay. That records the calls in applied_ and lets a test step in between
// the moment a delay is read and the moment it is applied. Tests with a default-constructed
// VideoSyncEntry use the process-wide video_sync() instead, and applied() sees nothing of those.
class VideoSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::load_obs_filters();
    replace_locale_lookup(ObsHost::get().data_module(), "en-US");
    camera_ = create_async_video_source("Camera");
    uuid_ = source_uuid(camera_.get());
  }

  void TearDown() override {
    // The process-wide video sync starts every test clear.
    reapply_video_delays();
  }

  // The video sync under test, around the real apply_video_delay.
  bool apply(std::string_view uuid, std::optional<std::int64_t> wanted) {
    std::function<void()> action;
    {
      std::lock_guard lock(mutex_);
      // An empty between_wanted_ matches a removal. The exchange disarms the action before it
      // runs, so an application of the same delay that the action causes does not run it again.
      if (between_ && wanted == between_wanted_) action = std::exchange(between_, {});
    }
    // Called without mutex_: the action waits for other threads, and one of them could need the
    // mutex to record its own application.
    if (action) action();
    const bool found = apply_video_delay(uuid, wanted);
    std::lock_guard lock(mutex_);
    // Recorded after the application, so the list is in order of completion, and an application
    // whose action throws leaves no record.
    applied_.push_back({std::string(uuid), wanted, found});
    return found;
  }

  // Runs action once, on the applying thread, after the delay `wanted` was read for a source
  // and before it is applied.
  void between_read_and_apply(std::optional<std::int64_t> wanted, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    between_wanted_ = wanted;
    between_ = std::move(action);
  }

  std::vector<Applied> applied() {
    std::lock_guard lock(mutex_);
    return applied_;
  }

  Lines lines() const {
    Lines out;
    for (const auto& record : log_.records())
      if (record.target == kTarget) out.push_back(record.message);
    return out;
  }

  // Registers with sync_, which applies the delay before this returns. The registration ends when
  // the entry is freed, so a test has to hold the pointer for as long as the delay should count.
  std::unique_ptr<VideoSyncEntry> entry(const std::string& source, std::int64_t delay_ms) {
    auto made = std::make_unique<VideoSyncEntry>(sync_);
    made->video_source = source;
    made->delay_ms = delay_ms;
    register_video_sync(*made);
    return made;
  }

  testing::CaptureLog log_;
  // What the callback of sync_ uses is declared before it and so destroyed after it.
  std::mutex mutex_;
  std::vector<Applied> applied_;
  std::optional<std::int64_t> between_wanted_;
  std::function<void()> between_;
  VideoSync sync_{[this](std::string_view uuid, std::optional<std::int64_t> wanted) {
    return apply(uuid, wanted);
  }};
  SourceRef camera_;
  std::string uuid_;
};

TEST_F(VideoSyncTest, ARegisteredFilterPlacesOneMarkedDelayFilter) {
  auto filter = entry(uuid_, 3000);
  const std::vector<FilterSnapshot> marked = marked_filters_of(camera_.get());
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].kind, "async_delay_filter");
  EXPECT_EQ(marked[0].name, "Hushmark Video Delay");
  EXPECT_EQ(marked[0].delay_ms, 3000);
  EXPECT_EQ(marked[0].owner, "hushmark");
  EXPECT_TRUE(marked[0].enabled);
  EXPECT_EQ(lines(), Lines{"video of \"Camera\" delayed by 3000 ms"});
  EXPECT_EQ(log_.records().back().level, log::Level::Info);
  EXPECT_FALSE(sync_.retry_pending());

  // The same values again leave the filter as it is.
  register_video_sync(*filter);
  EXPECT_EQ(marked_delays(camera_.get()), std::vector<std::int64_t>{3000});
  EXPECT_EQ(lines().size(), 1u);
}

TEST_F(VideoSyncTest, TwoFiltersOnOneSourceGiveTheLargerDelayUntilBothAreDisabled) {
  auto shorter = entry(uuid_, 3000);
  auto longer = entry(uuid_, 5000);
  // Delays of zero or less count as none: these two stay enabled to the end, and yet the filter
  // goes once 5000 and 3000 are disabled.
  auto none = entry(uuid_, 0);
  auto negative = entry(uuid_, -5);
  EXPECT_EQ(marked_delays(camera_.get()), std::vector<std::int64_t>{5000});

  longer->enabled = false;
  register_video_sync(*longer);
  EXPECT_EQ(marked_delays(camera_.get()), std::vector<std::int64_t>{3000});

  shorter->enabled = false;
  register_video_sync(*shorter);
  EXPECT_TRUE(marked_delays(camera_.get()).empty());
  // Updating the one filter logs nothing; the removal once.
  EXPECT_EQ(lines(), (Lines{"video of \"Camera\" delayed by 3000 ms",
                            "video delay removed from \"Camera\""}));
}

TEST_F(VideoSyncTest, ChangingTheSourceAppliesTheSourceLeftFirst) {
  SourceRef stage = create_async_video_source("Stage");
  const std::string stage_uuid = source_uuid(stage.get());
  auto first = entry(uuid_, 3000);
  auto second = entry(uuid_, 5000);

  // Only the field changes here; sync_ still knows the entry under the camera until it is
  // registered again, which is how it can tell which source was left.
  second->video_source = stage_uuid;
  register_video_sync(*second);
  EXPECT_EQ(marked_delays(camera_.get()), std::vector<std::int64_t>{3000});
  EXPECT_EQ(marked_delays(stage.get()), std::vector<std::int64_t>{5000});

  first->video_source = stage_uuid;
  register_video_sync(*first);
  EXPECT_TRUE(marked_delays(camera_.get()).empty());

  // Only the delay: the unchanged source once.
  second->delay_ms = 6000;
  register_video_sync(*second);
  EXPECT_EQ(marked_delays(stage.get()), std::vector<std::int64_t>{6000});

  // In order: the two registrations give 3000 and max(3000, 5000) = 5000. Moving second drops the
  // camera back to 3000 before the stage gets 5000. Moving first leaves the camera none, while the
  // stage keeps max(3000, 5000) = 5000. Changing only the delay applies max(3000, 6000) = 6000,
  // and the camera is not touched.
  EXPECT_EQ(applied(), (std::vector<Applied>{{uuid_, 3000, true},
                                             {uuid_, 5000, true},
                                             {uuid_, 3000, true},
                                             {stage_uuid, 5000, true},
                                             {uuid_, std::nullopt, true},
                                             {stage_uuid, 5000, true},
                                             {stage_uuid, 6000, true}}));
  EXPECT_EQ(lines(), (Lines{"video of \"Camera\" delayed by 3000 ms",
                            "video of \"Stage\" delayed by 5000 ms",
                            "video delay removed from \"Camera\""}));
}

TEST_F(VideoSyncTest, RemovalTakesOnlyTheModulesFilterAndLeavesTheUsersOwn) {
  add_delay_filter(camera_.get(), {.name = "My delay", .delay_ms = 1234});
  auto filter = entry(uuid_, 4000);
  std::vector<FilterSnapshot> all = testing::filters_of(camera_.get());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(marked_delays(camera_.get()), std::vector<std::int64_t>{4000});

  EXPECT_EQ(sync_.remove(filter->key(), true), (RemovedVideoSync{uuid_, std::nullopt}));
  all = testing::filters_of(camera_.get());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "My delay");
  EXPECT_EQ(all[0].delay_ms, 1234);
  EXPECT_EQ(all[0].owner, "");
  EXPECT_EQ(lines(), (Lines{"video of \"Camera\" delayed by 4000 ms",
                            "video delay removed from \"Camera\""}));
  // The key is already gone, so there is nothing left to report, although the entry itself still
  // exists.
  EXPECT_EQ(sync_.remove(filter->key(), true), std::nullopt);
}

TEST_F(VideoSyncTest, RemovalWithoutReapplyingAndAFreedEntryLeaveThePlacedFilter) {
  auto removed = entry(uuid_, 4000);
  // With false only the registration goes; the filter placed at 4000 stays.
  EXPECT_EQ(sync_.remove(removed->key(), false), (RemovedVideoSync{uuid_, std::nullopt}));
  EXPECT_EQ(marked_delays(camera_.get()), std::vector<std::int64_t>{4000});

  // The filter left behind is found by its mark and set to 6000, not joined by a second one.
  auto freed = entry(uuid_, 6000);
  EXPECT_EQ(marked_delays(camera_.get()), std::vector<std::int64_t>{6000});
  freed.reset();
  EXPECT_TRUE(sync_.registrations().empty());
  EXPECT_EQ(marked_delays(camera_.get()), std::vector<std::int64_t>{6000});
}

// setup is the filter found on the source, want the same filter after 5000 ms has been registered;
// the kind in want is left empty and not compared.
struct KeptCase {
  const char* name;
  DelayFilterSetup setup;
  FilterSnapshot want;
};

class KeptFilter : public VideoSyncTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptFilter, IsEnabledAndGetsTheDelayAndTheMarkOnlyWhereThoseDiffer) {
  add_delay_filter(camera_.get(), GetParam().setup);
  auto filter = entry(uuid_, 5000);
  const std::vector<FilterSnapshot> marked = marked_filters_of(camera_.get());
  ASSERT_EQ(marked.size(), 1u);
  const FilterSnapshot& want = GetParam().want;
  EXPECT_EQ(marked[0].name, want.name);
  EXPECT_EQ(marked[0].delay_ms, want.delay_ms);
  // Shows whether the settings were written: an existing default of 5000 reads the same as a
  // written 5000, and only a write makes it a user value.
  EXPECT_EQ(marked[0].delay_is_user_value, want.delay_is_user_value);
  EXPECT_EQ(marked[0].owner, want.owner);
  EXPECT_EQ(marked[0].enabled, want.enabled);
  EXPECT_TRUE(lines().empty());
}

// A non-empty mark other than the module's own counts as a mark too. In OtherMarkIsRewritten the
// delay is already 5000 as a default, and rewriting the mark writes the delay along with it, so
// that it ends as a user value.
INSTANTIATE_TEST_SUITE_P(
    VideoSync, KeptFilter,
    ::testing::Values(
        // Left alone: a write would have turned the default delay into a user value.
        KeptCase{"EqualIsNotUpdated",
                 {.name = "Kept", .delay_ms = 5000, .delay_as_default = true, .owner = "hushmark"},
                 {.name = "Kept", .delay_ms = 5000, .owner = "hushmark"}},
        KeptCase{
            "OtherDelayIsUpdated",
            {.name = "Kept", .delay_ms = 2000, .owner = "hushmark"},
            {.name = "Kept", .delay_ms = 5000, .delay_is_user_value = true, .owner = "hushmark"}},
        KeptCase{
            "OtherMarkIsRewritten",
            {.name = "Kept", .delay_ms = 5000, .delay_as_default = true, .owner = "someone"},
            {.name = "Kept", .delay_ms = 5000, .delay_is_user_value = true, .owner = "hushmark"}},
        KeptCase{
            "DisabledByTheUserIsEnabledAgain",
            {.name = "Kept", .delay_ms = 5000, .owner = "hushmark", .enabled = false},
            {.name = "Kept", .delay_ms = 5000, .delay_is_user_value = true, .owner = "hushmark"}}),
    case_name<KeptCase>);

TEST_F(VideoSyncTest, SeveralMarkedFiltersBecomeTheFirstOneQuietly) {
  add_delay_filter(camera_.get(), {.name = "first", .delay_ms = 2000, .owner = "hushmark"});
  add_delay_filter(camera_.get(), {.name = "user", .delay_ms = 700});
  add_delay_filter(camera_.get(), {.name = "second", .delay_ms = 3000, .owner = "x"});
  add_delay_filter(camera_.get(), {.name = "third", .delay_ms = 4000, .owner = "hushmark"});
  // Updates first from 2000 to 5000 and removes second and third; the mark x counts like the
  // module's own, and the unmarked user filter stays in its place.
  auto filter = entry(uuid_, 5000);
  std::vector<std::string> names;
  for (const FilterSnapshot& f : testing::filters_of(camera_.get())) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"first", "user"}));
  EXPECT_EQ(marked_delays(camera_.get()), std::vector<std::int64_t>{5000});
  EXPECT_TRUE(lines().empty());
}

TEST_F(VideoSyncTest, AMissingSourceSetsTheRetryFlagAndTheNextReapplicationClearsIt) {
  auto filter = entry(kMissingUuid, 3000);
  EXPECT_TRUE(sync_.retry_pending());
  EXPECT_EQ(applied(), (std::vector<Applied>{{kMissingUuid, 3000, false}}));
  // The source is still missing, so this pass leaves the flag set.
  sync_.reapply();
  EXPECT_TRUE(sync_.retry_pending());

  filter->video_source = uuid_;
  register_video_sync(*filter);
  EXPECT_TRUE(sync_.retry_pending());  // a registration never clears it
  // The missing source is no longer registered, so this pass finds every source it looks for, and
  // that clears the flag.
  sync_.reapply();
  EXPECT_FALSE(sync_.retry_pending());
  EXPECT_EQ(marked_delays(camera_.get()), std::vector<std::int64_t>{3000});
}

struct GoneCase {
  const char* name;
  std::vector<std::int64_t> staying;  // delays of the other filters on the source
  bool want_retry;
};

class RemovedFromGoneSource : public VideoSyncTest,
                              public ::testing::WithParamInterface<GoneCase> {};

TEST_P(RemovedFromGoneSource, SetsTheRetryFlagOnlyWhileADelayIsStillWanted) {
  SourceRef doomed = create_async_video_source("Doomed");
  const std::string doomed_uuid = source_uuid(doomed.get());
  auto leaving = entry(doomed_uuid, 3000);
  std::vector<std::unique_ptr<VideoSyncEntry>> staying;
  for (std::int64_t delay : GetParam().staying) staying.push_back(entry(doomed_uuid, delay));
  doomed.reset();
  testing::wait_for_destruction();
  ASSERT_FALSE(sync_.retry_pending());

  // The wanted delay is worked out without the leaving 3000: none left gives none, a lone 0 gives
  // none as well, and 4000 stays 4000. The source is missing in all three cases, but only the last
  // has something to place once it comes back.
  const auto removed = sync_.remove(leaving->key(), true);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->video_source, doomed_uuid);
  EXPECT_EQ(applied().back().found, false);
  EXPECT_EQ(sync_.retry_pending(), GetParam().want_retry);
}

INSTANTIATE_TEST_SUITE_P(VideoSync, RemovedFromGoneSource,
                         ::testing::Values(GoneCase{"NoOtherFilter", {}, false},
                                           GoneCase{"OnlyAZeroDelayLeft", {0}, false},
                                           GoneCase{"ADelayStillWanted", {4000}, true}),
                         case_name<GoneCase>);

TEST_F(VideoSyncTest, ASourceMarkedRemovedIsLeftAlone) {
  auto filter = entry(uuid_, 3000);
  // Only marks the source; camera_ keeps it alive, so its filters can still be read.
  obs_source_remove(camera_.get());
  ASSERT_TRUE(obs_source_removed(camera_.get()));
  filter->enabled = false;
  register_video_sync(*filter);
  EXPECT_EQ(marked_delays(camera_.get()), std::vector<std::int64_t>{3000});
  EXPECT_FALSE(sync_.retry_pending());
  // Found, although nothing was done to it: the filter stays, no removal is logged and no retry is
  // asked for.
  EXPECT_EQ(applied().back(), (Applied{uuid_, std::nullopt, true}));
  EXPECT_EQ(lines().size(), 1u);
}

TEST_F(VideoSyncTest, TheUuidIsReadUpToAnInteriorNul) {
  // An empty UUID names no source but returns true, so it does not count as missing.
  EXPECT_TRUE(apply_video_delay("", 3000));
  // The length is given because a string built from the literal alone would stop at the NUL. What
  // is read is the camera's UUID.
  EXPECT_TRUE(apply_video_delay(uuid_ + std::string("\0tail", 5), 3000));
  EXPECT_EQ(marked_delays(camera_.get()), std::vector<std::int64_t>{3000});
  // Not empty as a whole, so it does not pass as the empty UUID does, yet nothing is left before
  // the NUL to find a source by.
  EXPECT_FALSE(apply_video_delay(std::string("\0", 1) + uuid_, 3000));
  // Reports the missing source even when the call asks only for a removal; whether that calls for
  // a retry is decided by VideoSync.
  EXPECT_FALSE(apply_video_delay(kMissingUuid, std::nullopt));
  EXPECT_TRUE(apply_video_delay(uuid_, std::nullopt));
  EXPECT_TRUE(marked_delays(camera_.get()).empty());
}

// The fault this guards against: a re-application on the video thread reads "5000 wanted",
// then the UI thread disables the only filter and removes the delay filter, then the video
// thread applies its stale 5000 and puts the delay filter back, where nothing removes it again.
TEST_F(VideoSyncTest, AReapplicationReadBeforeADisableDoesNotLeaveTheDelayFilterBehind) {
  auto filter = entry(uuid_, 5000);
  ASSERT_EQ(marked_delays(camera_.get()), std::vector<std::int64_t>{5000});
  std::thread ui;
  std::promise<void> ui_done;
  bool ui_returned = false;
  std::vector<std::int64_t> while_stale;
  // Set after the first registration, which has applied 5000 already, so that it is the
  // re-application that gets interrupted. The wait inside is bounded: a UI thread that did wait
  // for this application fails the test instead of hanging it.
  between_read_and_apply(5000, [&] {
    ui = std::thread([&] {
      filter->enabled = false;
      register_video_sync(*filter);
      ui_done.set_value();
    });
    // It hands its application over and returns without waiting for this one.
    ui_returned = ui_done.get_future().wait_for(10s) == std::future_status::ready;
    // Read while the stale 5000 is still waiting to be applied: the UI thread has returned, but
    // its removal has not happened.
    while_stale = marked_delays(camera_.get());
  });
  std::thread video([&] { sync_.reapply(); });
  // The video thread first: it is the one that starts ui, so ui can only be joined after it.
  video.join();
  ui.join();
  EXPECT_TRUE(ui_returned);
  EXPECT_EQ(while_stale, std::vector<std::int64_t>{5000});
  EXPECT_TRUE(marked_delays(camera_.get()).empty());
  const std::vector<Applied> calls = applied();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], (Applied{uuid_, 5000, true}));          // the stale read
  EXPECT_EQ(calls[2], (Applied{uuid_, std::nullopt, true}));  // the UI thread's change after it
  EXPECT_EQ(lines().back(), "video delay removed from \"Camera\"");
}

// OBS ticks filters on the video thread with its list of sources locked, and applying a delay
// needs that lock: a video tick that waited for an application in progress on another thread
// would never wake. It hands its re-application over instead.
TEST_F(VideoSyncTest, AVideoTickHoldingOBSsSourceLockNeverWaitsForAnApplication) {
  VideoSyncEntry filter(sync_);
  filter.video_source = uuid_;
  filter.delay_ms = 4000;
  std::thread video;
  std::promise<void> reapplied;
  between_read_and_apply(4000, [&] {
    video = std::thread([&] {
      // Calls back with the list of sources locked and stops after the first one, as the callback
      // returns false; camera_ makes sure that there is one.
      obs_enum_all_sources(
          [](void* param, obs_source_t*) {
            static_cast<VideoSync*>(param)->reapply();
            return false;
          },
          &sync_);
      reapplied.set_value();
    });
    if (reapplied.get_future().wait_for(10s) != std::future_status::ready)
      // Going on would wait for the lock the video thread holds: give up this application.
      throw std::runtime_error("the video tick waited for the application");
  });
  // Runs the action, and with it the tick, inside this call; a timeout there reaches this line as
  // the exception.
  EXPECT_NO_THROW(register_video_sync(filter));
  video.join();
  EXPECT_EQ(marked_delays(camera_.get()), std::vector<std::int64_t>{4000});
  // The handed-over re-application ran after the registration's own, on the same thread.
  EXPECT_EQ(applied(), (std::vector<Applied>{{uuid_, 4000, true}, {uuid_, 4000, true}}));
  EXPECT_FALSE(sync_.retry_pending());
}

// Ticks a filter's counter the way OBS's video thread does, with OBS's list of sources locked;
// the time of the tick is the test's.
void tick_as_video_thread(std::atomic<std::uint32_t>& tick_ms, float seconds) {
  struct Tick {
    std::atomic<std::uint32_t>* tick_ms;
    float seconds;
  } tick{&tick_ms, seconds};
  obs_enum_all_sources(
      [](void* param, obs_source_t*) {
        auto* t = static_cast<Tick*>(param);
        filter_video_tick(t->tick_ms, t->seconds);
        // Stops at the first source, so that one call is one tick however many sources exist; with
        // none there would be no tick.
        return false;
      },
      &tick);
}

TEST_F(VideoSyncTest, VideoTicksReapplyEveryHalfSecondWhileASourceIsMissing) {
  std::atomic<std::uint32_t> tick_ms{0};
  std::atomic<std::uint32_t> other_tick_ms{0};
  GoneSource late = make_gone_source("Late camera");
  // Not bound to sync_: filter_video_tick re-applies the process-wide video sync, so the entry has
  // to be registered there.
  VideoSyncEntry filter;
  filter.video_source = late.uuid;
  filter.delay_ms = 4000;
  register_video_sync(filter);
  ASSERT_TRUE(video_sync().retry_pending());

  tick_as_video_thread(tick_ms, 0.2f);
  tick_as_video_thread(tick_ms, 0.2f);
  EXPECT_EQ(tick_ms.load(), 400u);
  tick_as_video_thread(other_tick_ms, 0.3f);  // each filter counts its own ticks
  EXPECT_EQ(other_tick_ms.load(), 300u);
  SourceRef loaded(obs_load_source(late.data.get()));  // back, without a load signal
  ASSERT_NE(loaded, nullptr);
  // 400 + 90 + 9 = 499, one short of the 500 at which a tick re-applies, so the loaded source is
  // still without its filter.
  tick_as_video_thread(tick_ms, 0.09f);
  tick_as_video_thread(tick_ms, 0.01f);  // a little under 10 ms: counts 9
  EXPECT_EQ(tick_ms.load(), 499u);
  EXPECT_TRUE(marked_delays(loaded.get()).empty());
  EXPECT_TRUE(video_sync().retry_pending());

  tick_as_video_thread(tick_ms, 0.001f);  // 500 ms
  EXPECT_EQ(marked_delays(loaded.get()), std::vector<std::int64_t>{4000});
  EXPECT_FALSE(video_sync().retry_pending());
  EXPECT_EQ(tick_ms.load(), 0u);

  // Nothing to retry: ticks count nothing, and a count begun before starts again.
  tick_as_video_thread(tick_ms, 0.3f);
  EXPECT_EQ(tick_ms.load(), 0u);
  // The 300 counted while the source was missing is dropped, not carried into the next time one is
  // missing.
  tick_as_video_thread(other_tick_ms, 0.3f);
  EXPECT_EQ(other_tick_ms.load(), 0u);
  filter.enabled = false;
  register_video_sync(filter);
  EXPECT_TRUE(marked_delays(loaded.get()).empty());
}

TEST_F(VideoSyncTest, ASceneLoadedLaterGetsItsDelayWhenItLoads) {
  SourceRef late = create_async_video_source("Late camera");
  const std::string late_uuid = source_uuid(late.get());
  obs_scene_t* scene = obs_scene_create("Late scene");
  obs_scene_add(scene, late.get());
  DataRef late_data(obs_save_source(late.get()));
  DataRef scene_data(obs_save_source(obs_scene_get_source(scene)));
  obs_scene_release(scene);
  late.reset();
  // Twice, because the scene's destruction lets go of the camera: the camera's own destruction can
  // be queued behind the first wait's task.
  testing::wait_for_destruction();
  testing::wait_for_destruction();
  ASSERT_EQ(source_by_uuid(late_uuid.c_str()), nullptr);

  VideoSyncEntry filter;
  filter.video_source = late_uuid;
  filter.delay_ms = 4000;
  register_video_sync(filter);
  ASSERT_TRUE(video_sync().retry_pending());

  signal_handler_t* signals = obs_get_signal_handler();
  signal_handler_connect(signals, "source_load", &on_source_load, nullptr);
  std::vector<SourceRef> loaded;
  // obs_load_sources gives up its references before it returns; without one taken here the loaded
  // sources would be destroyed again.
  const auto keep = [](void* param, obs_source_t* source) {
    static_cast<std::vector<SourceRef>*>(param)->emplace_back(obs_source_get_ref(source));
  };
  const auto load = [&](std::vector<obs_data_t*> items) {
    obs_data_array_t* array = obs_data_array_create();
    for (obs_data_t* item : items) obs_data_array_push_back(array, item);
    obs_load_sources(array, keep, &loaded);
    obs_data_array_release(array);
  };
  load({late_data.get(), scene_data.get()});

  SourceRef found = source_by_uuid(late_uuid.c_str());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(marked_delays(found.get()), std::vector<std::int64_t>{4000});
  EXPECT_FALSE(video_sync().retry_pending());

  // Every load re-applies, whatever the retry flag says: a delay filter the user disabled is
  // enabled again when another scene loads.
  SourceRef ours(obs_source_get_filter_by_name(found.get(), "Hushmark Video Delay"));
  ASSERT_NE(ours, nullptr);
  // The retry flag is clear by now, so only the load of the other scene can bring the
  // re-application that enables the filter again.
  obs_source_set_enabled(ours.get(), false);
  ASSERT_FALSE(marked_filters_of(found.get())[0].enabled);
  obs_scene_t* other = obs_scene_create("Other scene");
  DataRef other_data(obs_save_source(obs_scene_get_source(other)));
  obs_scene_release(other);
  load({other_data.get()});
  EXPECT_TRUE(marked_filters_of(found.get())[0].enabled);
  // The signal handler outlives the test; the callback and its data must match the connection for
  // it to be taken out.
  signal_handler_disconnect(signals, "source_load", &on_source_load, nullptr);
}

TEST(VideoSyncLog, LinesReachTheOBSLogWithTheSourceNameRepaired) {
  testing::load_obs_filters();
  install_obs_logger();
  replace_locale_lookup(ObsHost::get().data_module(), "en-US");
  // The byte 0xff never occurs in UTF-8, and the space after it ends the hex escape. In the log it
  // becomes U+FFFD, the bytes EF BF BD.
  SourceRef camera = create_async_video_source("Cam \xff one");
  VideoSync sync(&apply_video_delay);
  VideoSyncEntry filter(sync);
  filter.video_source = source_uuid(camera.get());
  filter.delay_ms = 2500;
  register_video_sync(filter);
  filter.enabled = false;
  register_video_sync(filter);
  EXPECT_TRUE(ObsHost::get().log_contains(
      LOG_INFO, "[Hushmark] video of \"Cam \xEF\xBF\xBD one\" delayed by 2500 ms"));
  EXPECT_TRUE(ObsHost::get().log_contains(
      LOG_INFO, "[Hushmark] video delay removed from \"Cam \xEF\xBF\xBD one\""));
}

}  // namespace
}  // namespace hushmark::obs
