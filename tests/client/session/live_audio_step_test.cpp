// What a chunk's send result does to a live connection, and to the replay.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/session/live_audio_step.hpp"
#include "tests/client/session/live_test_support.hpp"

namespace hushmark::client {
namespace {

using Error = SendChunkError<LiveConnectError>;

// Checks how a chunk's send result maps to what the connection does next, with gap and failed
// building the two kinds of error. A live chunk that meets an audio gap reconnects at once and
// sets the step's flag, while a network failure backs off with the flag clear. A replayed chunk
// gets the same back-off without a message for both errors, so a gap there does not reconnect at
// once.
ChunkSendResult gap(std::uint64_t missing) {
  return std::unexpected(Error{AudioGap{missing}});
}
ChunkSendResult failed(std::string text) {
  return std::unexpected(Error{LiveConnectError::network(std::move(text))});
}

TEST(AfterLiveChunk, Table) {
  struct Case {
    const char* name;
    ChunkSendResult result;
    AudioStep step;
  };
  for (const Case& c : {
           Case{"Sent", ChunkSendResult{}, AudioStep{}},
           Case{"Gap", gap(16001),
                AudioStep{LiveEnd::reconnect_now("session 4: audio gap, resynchronizing"), true}},
           Case{
               "SendTimeout", failed("send timeout"),
               AudioStep{LiveEnd::back_off_offline("session 4: send failed: network: send timeout"),
                         false}},
       }) {
    // The 4 is the session number, which must come back in the end's text.
    EXPECT_EQ(after_live_chunk(c.result, 4), c.step) << c.name;
  }
}

TEST(AfterReplayChunk, AnyFailureBacksOffSilently) {
  EXPECT_EQ(after_replay_chunk(ChunkSendResult{}), std::nullopt);
  EXPECT_EQ(after_replay_chunk(gap(20000)), LiveEnd::back_off_offline());
  EXPECT_EQ(after_replay_chunk(failed("broken pipe")), LiveEnd::back_off_offline());
}

}  // namespace
}  // namespace hushmark::client
