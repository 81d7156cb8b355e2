// What a filter's session learns about the filter and its parent through the source host,
// inside a real libobs: the parent's name followed through renames (also while renames race
// the questions, and while slots come and go), mute and enabled states, which outputs put the
// parent on air, and the decisions and the registration record behind the lifecycle.

#include "src/filter/filter_host.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "src/filter/filter_lifecycle.hpp"
#include "src/filter/filter_settings.hpp"
#include "src/filter/filter_source_info.hpp"
#include "src/filter/on_air_output.hpp"
#include "src/filter/properties/filter_get_properties.hpp"
#include "src/filter/remove_decision.hpp"
#include "tests/obs/obs_host.hpp"
#include "tests/obs/test_mic.hpp"
#include "tests/obs/test_outputs.hpp"
#include "tests/obs/video_source_harness.hpp"
#include "tests/support/eventually.hpp"

namespace hushmark::obs {
namespace {

using testing::eventually;

// obs_source_get_weak_source adds a weak reference that the caller owns, so it goes straight into
// a WeakSourceRef; the source itself is not kept alive by it.
WeakSourceRef weak_of(obs_source_t* source) {
  return WeakSourceRef(obs_source_get_weak_source(source));
}

// The pieces a FilterHost needs, with an ordinary microphone in the filter's place. The host is
// declared last because it is built from the slot and the filter source, and so it is also
// destroyed before them. The slot starts without a parent: a test that needs one calls capture
// first.
struct HostParts {
  SourceRef parent = testing::create_mic("Parent mic");
  SourceRef filter_source = testing::create_mic("Filter stand-in");
  SharedParentSlot slot = std::make_shared<ParentSlot>();
  FilterHost host{slot, weak_of(filter_source.get())};
};

TEST(FilterHost, TheParentsNameIsEmptyUntilTheParentIsNotedThenFollowsRenames) {
  HostParts parts;
  EXPECT_EQ(parts.host.parent_name(), "");
  EXPECT_FALSE(parts.host.parent_muted());
  EXPECT_FALSE(parts.host.parent_on_air());

  ASSERT_TRUE(parts.slot->capture(parts.parent.get()));
  EXPECT_EQ(parts.host.parent_name(), "Parent mic");
  // Bytes outside ASCII that are valid UTF-8 must come back unchanged, unlike the invalid byte in
  // the next test.
  obs_source_set_name(parts.parent.get(), "Studio \xD0\x9C\xD0\xB8\xD0\xBA");
  EXPECT_EQ(parts.host.parent_name(), "Studio \xD0\x9C\xD0\xB8\xD0\xBA");
}

TEST(FilterHost, ANameWithInvalidUtf8IsRepaired) {
  HostParts parts;
  ASSERT_TRUE(parts.slot->capture(parts.parent.get()));
  // The byte FF cannot occur in UTF-8. The one bad byte becomes one U+FFFD, which is EF BF BD, and
  // the text on both sides of it stays.
  obs_source_set_name(parts.parent.get(), "Mic \xFF end");
  EXPECT_EQ(parts.host.parent_name(), "Mic \xEF\xBF\xBD end");
}

TEST(FilterHost, TheNameIsEmptyOnceTheParentIsGone) {
  HostParts parts;
  ASSERT_TRUE(parts.slot->capture(parts.parent.get()));
  // This drops the test's own reference. The name can only become empty if the slot does not hold
  // the parent alive, and libobs destroys sources on another thread, hence the wait.
  parts.parent.reset();
  testing::wait_for_destruction();
  EXPECT_EQ(parts.host.parent_name(), "");
  EXPECT_FALSE(parts.host.parent_muted());
  EXPECT_FALSE(parts.host.parent_on_air());
}

TEST(FilterHost, RenamesRacingTheQuestionsAlwaysGiveAWholeName) {
  HostParts parts;
  ASSERT_TRUE(parts.slot->capture(parts.parent.get()));
  constexpr int kRenames = 2000;
  std::atomic<bool> done{false};
  std::atomic<std::size_t> reads{0};
  std::atomic<std::size_t> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&] {
      while (!done.load()) {
        const std::string name = parts.host.parent_name();
        // Only the first name or one with the renamer's prefix is accepted, so an empty name
        // counts as bad too. The readers just count; the expectations run after they have been
        // joined.
        if (name != "Parent mic" && !name.starts_with("Renamed mic number ")) ++bad;
        ++reads;
      }
    });
  std::thread renamer([&] {
    for (int i = 1; i <= kRenames; ++i)
      obs_source_set_name(parts.parent.get(), fmt::format("Renamed mic number {}", i).c_str());
    done.store(true);
  });
  // The renamer is joined first because it sets done, which is what ends the readers' loops.
  renamer.join();
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(bad.load(), 0u);
  // Without a single read, a bad count of zero would prove nothing.
  EXPECT_GT(reads.load(), 0u);
  EXPECT_EQ(parts.host.parent_name(), fmt::format("Renamed mic number {}", kRenames));
}

TEST(FilterHost, SlotsThatGoWhileTheParentIsRenamedAreNeverCalledAfterwards) {
  SourceRef parent = testing::create_mic("Busy mic");
  std::atomic<bool> done{false};
  std::thread renamer([&] {
    for (int i = 0; !done.load(); ++i)
      obs_source_set_name(parent.get(), fmt::format("Busy mic {}", i).c_str());
  });
  // Each slot lives for one round, so its destruction at the end of the round races the renames on
  // the other thread.
  for (int i = 0; i < 300; ++i) {
    auto slot = std::make_shared<ParentSlot>();
    ASSERT_TRUE(slot->capture(parent.get()));
    // Every other slot captures the same parent a second time, which must succeed like the first.
    if (i % 2 == 0) {
      ASSERT_TRUE(slot->capture(parent.get())) << "captured again: connected once";
    }
    EXPECT_TRUE(slot->name().starts_with("Busy mic"));
  }
  done.store(true);
  renamer.join();
  // Every slot has gone; a rename now reaches none of them (freed memory would be touched).
  obs_source_set_name(parent.get(), "Quiet mic");
}

TEST(FilterHost, MutedAndEnabledFollowTheSources) {
  HostParts parts;
  ASSERT_TRUE(parts.slot->capture(parts.parent.get()));
  EXPECT_TRUE(parts.host.filter_enabled());
  // The enabled state is that of the filter source, while muted below is that of the parent; each
  // is changed alone to show that they are not mixed up.
  obs_source_set_enabled(parts.filter_source.get(), false);
  EXPECT_FALSE(parts.host.filter_enabled());
  EXPECT_FALSE(parts.host.parent_muted());
  obs_source_set_muted(parts.parent.get(), true);
  EXPECT_TRUE(parts.host.parent_muted());
  parts.host.refresh_properties();

  // With no filter source at all the filter counts as disabled, and a refresh of the properties
  // must simply return.
  FilterHost without_filter(parts.slot, nullptr);
  EXPECT_FALSE(without_filter.filter_enabled());
  without_filter.refresh_properties();
}

TEST(OnAir, OutputsThatOnlyPreviewOrBufferDoNotCount) {
  struct Case {
    const char* id;
    bool on_air;
  };
  // The ids are compared exactly: a capital letter or a trailing space makes "replay_buffer" a
  // different id, which counts as on air like other ids outside the excluded ones. The empty id
  // does not count.
  for (const Case& c :
       {Case{"", false}, Case{"replay_buffer", false}, Case{"virtualcam_output", false},
        Case{"aja_preview_output", false}, Case{"decklink_preview_output", false},
        Case{"rtmp_output", true}, Case{"ffmpeg_muxer", true}, Case{"Replay_buffer", true},
        Case{"replay_buffer ", true}})
    EXPECT_EQ(counts_as_on_air(c.id), c.on_air) << '"' << c.id << '"';
}

TEST(OnAir, TheParentIsOnAirWhenActiveWhileAStreamingOutputRuns) {
  HostParts parts;
  ASSERT_TRUE(parts.slot->capture(parts.parent.get()));
  testing::TestOutput replay("replay_buffer");
  testing::TestOutput virtualcam("virtualcam_output");
  testing::TestOutput aja("aja_preview_output");
  testing::TestOutput decklink("decklink_preview_output");
  testing::TestOutput stream(testing::kStreamOutputId);

  // Being on an output channel makes the parent active, so until the channel is cleared only the
  // running outputs decide the answer.
  obs_set_output_source(1, parts.parent.get());
  EXPECT_FALSE(parts.host.parent_on_air()) << "no output runs";
  for (testing::TestOutput* output : {&replay, &virtualcam, &aja, &decklink})
    ASSERT_TRUE(output->start()) << obs_output_get_id(output->get());
  EXPECT_FALSE(parts.host.parent_on_air()) << "only outputs that do not count";
  ASSERT_TRUE(stream.start());
  EXPECT_TRUE(parts.host.parent_on_air());

  // OBS lets go of a channel's source on its video thread.
  obs_set_output_source(1, nullptr);
  EXPECT_TRUE(eventually([&] { return !parts.host.parent_on_air(); }))
      << "the parent is no longer shown";
  // The parent goes back on its channel before the stream stops, so that the stopped output, not
  // an inactive parent, is what turns the answer to false.
  obs_set_output_source(1, parts.parent.get());
  stream.stop();
  EXPECT_FALSE(parts.host.parent_on_air());
  // The channel holds a reference to the parent, which would otherwise outlive this test.
  obs_set_output_source(1, nullptr);
}

TEST(FilterRemove, VideoSyncIsReappliedOnlyForAParentThatStaysOrOneBeingDestroyed) {
  struct Case {
    ParentOnRemove parent;
    bool reapplied;
  };
  // Without a given parent the answer is false whatever the other flags say. With one it is true
  // when exactly one of referenced and removed is set: referenced and not removed is a parent that
  // stays, removed and no longer referenced is one being destroyed. A failure prints the three
  // flags as digits, such as 101.
  for (const Case& c : {
           Case{{.given = false, .referenced = false, .removed = false}, false},
           Case{{.given = false, .referenced = true, .removed = true}, false},
           Case{{.given = true, .referenced = true, .removed = false}, true},
           Case{{.given = true, .referenced = true, .removed = true}, false},
           Case{{.given = true, .referenced = false, .removed = true}, true},
           Case{{.given = true, .referenced = false, .removed = false}, false},
       })
    EXPECT_EQ(reapply_video_sync_on_remove(c.parent), c.reapplied)
        << c.parent.given << c.parent.referenced << c.parent.removed;
}

TEST(FilterSourceInfo, RegistersTheFilterWithItsCallbacksAndNothingElse) {
  const obs_source_info info = filter_source_info();
  EXPECT_STREQ(info.id, "hushmark_filter");
  EXPECT_EQ(info.type, OBS_SOURCE_TYPE_FILTER);
  EXPECT_EQ(info.output_flags, static_cast<std::uint32_t>(OBS_SOURCE_AUDIO));
  EXPECT_EQ(info.get_name, &filter_get_name);
  EXPECT_EQ(info.create, &filter_create);
  EXPECT_EQ(info.destroy, &filter_destroy);
  EXPECT_EQ(info.get_defaults, &filter_get_defaults);
  EXPECT_EQ(info.get_properties, &filter_get_properties);
  EXPECT_EQ(info.update, &filter_update);
  EXPECT_EQ(info.video_tick, &filter_video_tick_callback);
  EXPECT_EQ(info.filter_audio, &filter_audio_callback);
  EXPECT_EQ(info.load, &filter_load);
  EXPECT_EQ(info.filter_remove, &filter_remove);

  // Every other member within the registered part is null: compare with a record holding only
  // the members above.
  obs_source_info expected{};
  // The id is copied as a pointer because memcmp below compares addresses, not text; the same
  // literal written again could lie elsewhere.
  expected.id = info.id;
  expected.type = info.type;
  expected.output_flags = info.output_flags;
  expected.get_name = info.get_name;
  expected.create = info.create;
  expected.destroy = info.destroy;
  expected.get_defaults = info.get_defaults;
  expected.get_properties = info.get_properties;
  expected.update = info.update;
  expected.video_tick = info.video_tick;
  expected.filter_audio = info.filter_audio;
  expected.load = info.load;
  expected.filter_remove = info.filter_remove;
  EXPECT_EQ(std::memcmp(&info, &expected, kFilterSourceInfoSize), 0);
  // The registered size ends right behind filter_remove. A callback that obs_source_info declares
  // after it would lie outside that size, so using one means raising the size as well.
  EXPECT_EQ(offsetof(obs_source_info, filter_remove) + sizeof(void*), kFilterSourceInfoSize);
}

TEST(FilterCallbacks, AbsentArgumentsReturnAtOnce) {
  testing::ObsHost::get();
  EXPECT_EQ(filter_create(nullptr, nullptr), nullptr);
  filter_update(nullptr, nullptr);
  filter_load(nullptr, nullptr);
  filter_remove(nullptr, nullptr);
  filter_destroy(nullptr);
  on_filter_enable(nullptr, nullptr);
  obs_audio_data audio{};
  // With no instance the callback hands back the very buffer it was given, so the audio passes on.
  EXPECT_EQ(filter_audio_callback(nullptr, &audio), &audio);
  filter_video_tick_callback(nullptr, 0.016f);
  EXPECT_STREQ(filter_get_name(nullptr), "Filter.Name") << "no locale loaded here";
}

}  // namespace
}  // namespace hushmark::obs
