// What the audio path allocates in the steady state, inside a real libobs. The executable links
// the allocation hooks, so that every C++ allocation made on the thread that pushes the audio
// (where libobs runs the source's filters) is counted while a buffer goes through.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/obs/audio_harness.hpp"
#include "tests/support/allocation_hooks.hpp"

namespace hushmark::obs {
namespace {

using testing::AudioFilterHarness;
using testing::CountAllocations;

constexpr std::uint64_t kDelay = 120000;  // 2.5 s at 48 kHz
constexpr std::uint32_t kFrames = 1024;

TEST(AudioPathAllocation, TheCountingSeesAnAllocationOnThisThread) {
  std::size_t counted = 0;
  {
    CountAllocations count;
    auto* volatile probe = new std::vector<int>(16);
    delete probe;
    counted = count.count();
  }
  EXPECT_EQ(counted, 2u);  // the vector and its elements
}

TEST(AudioPathAllocation, TheSteadyStateAllocatesOnlyTheSamplesForTheSession) {
  AudioFilterHarness h({.record_output = false});
  // Past the first delay, with the engine built; no word censored and no hold reached yet, so
  // the first beep and the first fade of the filter's life fall into the measured buffers.
  h.push(kDelay + 20 * kFrames, kFrames);
  h.drain_chunks();

  // Words arriving and the hold following the session a second ahead of the output, as during a
  // live stream, with a stall of the session in the middle that the hold fades out.
  const auto stalled_at = static_cast<std::int64_t>(h.input_frames() + 100 * kFrames - kDelay);
  std::size_t allocations = 0, bytes = 0, chunks = 0, reserved_bytes = 0;
  for (int buffer = 0; buffer < 400; ++buffer) {
    const std::uint64_t at = h.input_frames();
    if (buffer % 20 == 0) {
      ASSERT_TRUE(h.session().spans.try_send({at + 2000, at + 9000}));
    }
    const bool stalled = buffer >= 100 && buffer < 150;
    h.session().hold->store(stalled ? stalled_at : static_cast<std::int64_t>(at - kDelay + 48000));
    {
      CountAllocations count;
      h.push_one(kFrames, 0);
      allocations += count.count();
      bytes += count.bytes();
    }
    for (const auto& chunk : h.drain_chunks()) {
      ++chunks;
      reserved_bytes += chunk.samples.capacity() * sizeof(std::int16_t);
    }
  }
  EXPECT_EQ(h.buffers_seen(), 400u + (kDelay + 20 * kFrames + kFrames - 1) / kFrames);
  // Every buffer of 1024 frames completes at least two 10 ms chunks: one list each, no more.
  EXPECT_EQ(chunks, 400u);
  EXPECT_EQ(allocations, chunks);
  EXPECT_EQ(bytes, reserved_bytes);
  EXPECT_GT(h.session().faded_frames->load(), 0u);
}

TEST(AudioPathAllocation, AMutedParentPastItsDelayAllocatesNothingButTheDroppedSamples) {
  AudioFilterHarness h({.record_output = false});
  h.push(10 * kFrames, kFrames);
  obs_source_set_muted(h.source(), true);
  h.push(kDelay + 20 * kFrames, kFrames);
  h.drain_chunks();
  std::size_t allocations = 0;
  for (int buffer = 0; buffer < 100; ++buffer) {
    CountAllocations count;
    h.push_one(kFrames, 0);
    allocations += count.count();
  }
  EXPECT_TRUE(h.drain_chunks().empty());
  // The resampler still runs, to keep the positions counting, into one list per buffer.
  EXPECT_LE(allocations, 100u);
}

}  // namespace
}  // namespace hushmark::obs
