// Sources named by UUID inside a real libobs: a source's UUID, and the source found by it.

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/lib/source_uuid.hpp"
#include "tests/obs/obs_host.hpp"
#include "tests/obs/video_source_harness.hpp"

namespace hushmark::obs {
namespace {

using testing::create_async_video_source;

// Checks the link between a live libobs source and its UUID in both directions: source_uuid reads
// the text from a source, and source_by_uuid leads back to the same object. Each test creates its
// own sources through the async video harness and compares raw pointers or strings. Tests that
// need a source gone drop their reference first, then wait for destruction before looking it up.
TEST(SourceUuid, ASourceKeepsOneUuidAndIsFoundByIt) {
  SourceRef camera = create_async_video_source("uuid camera");
  SourceRef other = create_async_video_source("uuid other");
  const std::string uuid = source_uuid(camera.get());
  EXPECT_TRUE(std::regex_match(uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                                "[0-9a-f]{12}")))
      << uuid;
  EXPECT_EQ(source_uuid(camera.get()), uuid);
  EXPECT_NE(source_uuid(other.get()), uuid);

  SourceRef found = source_by_uuid(uuid.c_str());
  EXPECT_EQ(found.get(), camera.get());
  SourceRef found_other = source_by_uuid(source_uuid(other.get()).c_str());
  EXPECT_EQ(found_other.get(), other.get());
}

TEST(SourceUuid, AnUnknownOrEmptyUuidFindsNothing) {
  SourceRef camera = create_async_video_source("uuid lonely camera");
  const std::string uuid = source_uuid(camera.get());
  EXPECT_EQ(source_by_uuid("00000000-0000-4000-8000-000000000000"), nullptr);
  // Dropping the last character turns 36 characters into 35, so a lookup that accepted a mere
  // prefix would fail here.
  EXPECT_EQ(source_by_uuid(uuid.substr(0, uuid.size() - 1).c_str()), nullptr);
  EXPECT_EQ(source_by_uuid(""), nullptr);
  EXPECT_EQ(source_by_uuid(nullptr), nullptr);
  EXPECT_EQ(source_uuid(nullptr), "");
}

TEST(SourceUuid, AReleasedSourceIsNoLongerFound) {
  SourceRef camera = create_async_video_source("uuid released camera");
  const std::string uuid = source_uuid(camera.get());
  camera.reset();
  // Without this wait, the lookup could run while the source is still being torn down.
  testing::wait_for_destruction();
  EXPECT_EQ(source_by_uuid(uuid.c_str()), nullptr);
}

TEST(SourceUuid, TheUuidSurvivesSavingAndLoadingTheSource) {
  SourceRef camera = create_async_video_source("uuid saved camera");
  const std::string uuid = source_uuid(camera.get());
  // Saved while the source is alive, since the data must outlast it.
  DataRef saved(obs_save_source(camera.get()));
  camera.reset();
  testing::wait_for_destruction();
  // Proves the old source is gone, so the later match can only come from the loaded one.
  ASSERT_EQ(source_by_uuid(uuid.c_str()), nullptr);

  SourceRef loaded(obs_load_source(saved.get()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(source_uuid(loaded.get()), uuid);
  EXPECT_EQ(source_by_uuid(uuid.c_str()).get(), loaded.get());
}

TEST(SourceUuid, ThreadsAskingAtOnceGetTheSameUuid) {
  SourceRef camera = create_async_video_source("uuid contended camera");
  constexpr int kThreads = 8;
  // Sized up front so each thread writes its own element and the vector never reallocates, which
  // needs no lock.
  std::vector<std::string> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] { seen[i] = source_uuid(camera.get()); });
  for (auto& thread : threads) thread.join();
  // The set merges equal strings, so eight matching answers leave one entry, and a single
  // differing UUID would make it two.
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(seen.front(), source_uuid(camera.get()));
}

}  // namespace
}  // namespace hushmark::obs
