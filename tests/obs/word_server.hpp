#pragma once
// The recognition side of the loopback live service for the end-to-end runs: it accepts the
// authentication message with a pro plan, counts the 16 kHz samples each connection streams,
// and answers as a recogniser would once it has heard enough: scripted words at their times on
// the connection's stream, words found as runs of loud samples, recognition progress, and a
// fault (the TCP connection cut) after a chosen amount of audio.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_live_service.hpp"

namespace hushmark::testing {

// A word on a connection's stream, in seconds from the connection's first sample.
struct StreamWord {
  std::string text;
  double start_sec = 0.0;
  double end_sec = 0.0;
  bool profane = true;
};

struct WordServerOptions {
  // Answer the authentication saying that progress is reported, and report it with every
  // audio message while `confirming` is on (while it is off, an empty word list answers).
  bool progress = true;
  // A word is sent once the stream holds this much audio past its end.
  double answer_lag_sec = 0.2;
  // Loud runs: samples at or above this magnitude are loud; a run ends after this much quiet.
  std::int16_t loud_level = 3000;
  double quiet_gap_sec = 0.1;
};

// What one connection has streamed.
struct StreamRecord {
  std::string auth_message;
  std::uint64_t samples = 0;
  std::vector<StreamWord> words_sent;
  std::optional<double> last_progress_sec;
};

class WordServer {
 public:
  explicit WordServer(WordServerOptions options = {});

  // The live script that performs all this; the server must outlive the service's use of it.
  LiveScript script();

  // Words sent on every connection whose stream reaches them (times on that stream).
  void flag_words(std::vector<StreamWord> words);
  // Every run of loud samples heard becomes a profane word on its connection.
  void flag_loud_runs(bool on);
  void set_confirming(bool on);
  // Cuts the TCP connection once the current connection has streamed this many samples
  // (one fault in all).
  void fault_after_samples(std::uint64_t samples);

  // Back to the options' behaviour with nothing flagged, no fault and no streams recorded.
  void reset();

  std::vector<StreamRecord> streams() const;
  bool faulted() const;

 private:
  struct Run {
    std::optional<std::uint64_t> start;  // first loud sample of the run being heard
    std::uint64_t last_loud = 0;
  };
  std::vector<LiveAction> on_message(const LiveFrame& frame, std::size_t index);
  std::vector<LiveAction> on_audio(const std::string& payload);

  WordServerOptions options_;
  mutable std::mutex mutex_;
  std::vector<StreamWord> flagged_;
  bool loud_runs_ = false;
  bool confirming_ = true;
  std::optional<std::uint64_t> fault_at_;
  bool faulted_ = false;
  std::vector<StreamRecord> streams_;
  std::vector<bool> sent_;  // per flagged word, on the current connection
  Run run_;
};

// Text of a Words message with the given words.
std::string words_message(const std::vector<StreamWord>& words);

}  // namespace hushmark::testing
