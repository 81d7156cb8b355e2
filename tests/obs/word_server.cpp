/*
 * Plays the server side of a live connection through the callback that script() hands out.
 * on_message treats message 0 as the authentication and opens a new StreamRecord; later binary
 * messages go to on_audio, which scans the samples and returns the actions to perform. The newest
 * record is taken as the current connection, so the per-connection state (sent_, run_) fits one
 * connection at a time. The setters, the accessors and the callback share one mutex, so a test can
 * change the behaviour between messages.
 */
#include "tests/obs/word_server.hpp"

#include <cstdlib>

#include <fmt/format.h>

namespace hushmark::testing {
namespace {

constexpr double kStreamRate = 16000.0;

std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // Control characters are dropped, not escaped. The cast keeps UTF-8 bytes from 0x80 up, which
    // would compare as negative where char is signed.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string words_message(const std::vector<StreamWord>& words) {
  std::string out = R"({"type":"words","words":[)";
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& w = words[i];
    if (i > 0) out += ',';
    // Doubled braces are fmt's escape for literal ones. An empty list skips the loop and still
    // gives a valid message with an empty array.
    out += fmt::format(R"({{"text":{},"start_sec":{},"end_sec":{},"profane":{}}})",
                       json_text(w.text), w.start_sec, w.end_sec, w.profane ? "true" : "false");
  }
  return out + "]}";
}

WordServer::WordServer(WordServerOptions options) : options_(options) {}

LiveScript WordServer::script() {
  LiveScript script;
  script.on_message = [this](const LiveFrame& frame, std::size_t index) {
    return on_message(frame, index);
  };
  return script;
}

void WordServer::flag_words(std::vector<StreamWord> words) {
  std::lock_guard lock(mutex_);
  flagged_ = std::move(words);
  // sent_ runs parallel to flagged_ and must be resized with it, because on_audio indexes both
  // with the same i.
  sent_.assign(flagged_.size(), false);
}

void WordServer::flag_loud_runs(bool on) {
  std::lock_guard lock(mutex_);
  loud_runs_ = on;
}

void WordServer::set_confirming(bool on) {
  std::lock_guard lock(mutex_);
  confirming_ = on;
}

void WordServer::fault_after_samples(std::uint64_t samples) {
  std::lock_guard lock(mutex_);
  fault_at_ = samples;
}

void WordServer::reset() {
  std::lock_guard lock(mutex_);
  flagged_.clear();
  sent_.clear();
  loud_runs_ = false;
  confirming_ = true;
  fault_at_.reset();
  faulted_ = false;
  // A connection still open now has no record, so on_message ignores its audio until a new
  // connection sends its message 0.
  streams_.clear();
  run_ = {};
}

std::vector<StreamRecord> WordServer::streams() const {
  std::lock_guard lock(mutex_);
  return streams_;
}

bool WordServer::faulted() const {
  std::lock_guard lock(mutex_);
  return faulted_;
}

std::vector<LiveAction> WordServer::on_message(const LiveFrame& frame, std::size_t index) {
  std::lock_guard lock(mutex_);
  if (index == 0) {
    // A new connection: its stream starts from nothing.
    streams_.push_back(StreamRecord{frame.payload, 0, {}, std::nullopt});
    // Flagged words are due again on each connection, and an unfinished loud run must not carry
    // over, as its positions count from the old stream's start.
    sent_.assign(flagged_.size(), false);
    run_ = {};
    return {LiveAction::text(
        fmt::format(R"({{"type":"auth_ok","tier":"pro","remaining_seconds":3600,"progress":{}}})",
                    options_.progress ? "true" : "false"))};
  }
  if (frame.kind != LiveFrameKind::Binary || streams_.empty()) return {};
  return on_audio(frame.payload);
}

std::vector<LiveAction> WordServer::on_audio(const std::string& payload) {
  // Runs with mutex_ already held by on_message and at least one stream recorded. The mutex is not
  // recursive, so the public methods that lock it must not be called from here.
  StreamRecord& stream = streams_.back();
  std::vector<LiveAction> actions;
  std::vector<StreamWord> heard;

  const std::size_t count = payload.size() / 2;
  // With the default 0.1 s this is 1600 samples.
  const auto gap = static_cast<std::uint64_t>(options_.quiet_gap_sec * kStreamRate);
  for (std::size_t i = 0; i < count; ++i) {
    const auto lo = static_cast<unsigned char>(payload[2 * i]);
    const auto hi = static_cast<unsigned char>(payload[2 * i + 1]);
    const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
    // Position in the whole stream, not in this message, so a loud run may span several messages.
    const std::uint64_t at = stream.samples + i;
    if (std::abs(static_cast<int>(sample)) >= options_.loud_level) {
      // With a gap of 1600, a run from sample 3200 to 4999 closes at quiet sample 6600, the first
      // more than 1600 past the last loud one, and is reported as 0.2 s to 5000 / 16000 = 0.3125
      // s.
      if (!run_.start) run_.start = at;
      run_.last_loud = at;
    } else if (run_.start && at - run_.last_loud > gap) {
      if (loud_runs_)
        heard.push_back({"loud", static_cast<double>(*run_.start) / kStreamRate,
                         static_cast<double>(run_.last_loud + 1) / kStreamRate, true});
      run_.start.reset();
    }
  }
  stream.samples += count;
  const double heard_sec = static_cast<double>(stream.samples) / kStreamRate;

  for (std::size_t i = 0; i < flagged_.size(); ++i) {
    // With a lag of 0.2 s, a word ending at 2.0 s waits until the stream holds 2.2 s, then goes
    // out once.
    if (sent_[i] || flagged_[i].end_sec + options_.answer_lag_sec > heard_sec) continue;
    sent_[i] = true;
    heard.push_back(flagged_[i]);
  }
  if (!heard.empty()) {
    actions.push_back(LiveAction::text(words_message(heard)));
    stream.words_sent.insert(stream.words_sent.end(), heard.begin(), heard.end());
  }
  if (options_.progress && confirming_) {
    actions.push_back(
        LiveAction::text(fmt::format(R"({{"type":"progress","heard_sec":{}}})", heard_sec)));
    stream.last_progress_sec = heard_sec;
  } else if (heard.empty()) {
    // Still recognising, only not saying how far: the connection stays in use.
    actions.push_back(LiveAction::text(words_message({})));
  }
  // The cut comes last, after the answers to the same audio. The count is that of the current
  // connection alone, and faulted_ blocks a second cut until reset().
  if (fault_at_ && !faulted_ && stream.samples >= *fault_at_) {
    faulted_ = true;
    actions.push_back(LiveAction::cut_tcp());
  }
  return actions;
}

}  // namespace hushmark::testing
