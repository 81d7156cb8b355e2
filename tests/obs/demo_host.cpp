// The demo's host: plays a WAV file (48 kHz) through the built module inside a headless
// libobs, against the loopback service, whose recogniser flags the chosen words at their known
// times. Writes the censored audio, aligned with the input, and a report of what was censored
// where; fails when a chosen word was not censored or another word was touched.
//
//   hushmark_demo_host --module PATH --data DIR --input IN.wav --words WORDS.tsv
//                      --output OUT.wav --report REPORT.tsv [--delay SECONDS] [--mode beep|mute]
//
// WORDS.tsv: one word a line, "text<TAB>start<TAB>end<TAB>flag" with the times in seconds of
// the input file and flag 1 for a word to censor.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "dsp/resampler.hpp"
#include "tests/obs/filtered_source.hpp"
#include "tests/obs/loopback_account.hpp"
#include "tests/obs/module_host.hpp"
#include "tests/obs/module_log.hpp"
#include "tests/obs/obs_host.hpp"
#include "tests/obs/wav_file.hpp"

namespace {

using namespace hushmark::testing;
using namespace std::chrono_literals;

constexpr double kRate = 48000.0;
// Output frames differing from the input by more than this are censored ones.
constexpr float kTouched = 1e-6f;

struct DemoWord {
  std::string text;
  double start = 0.0;
  double end = 0.0;
  bool flagged = false;
};

struct Interval {
  double start = 0.0;
  double end = 0.0;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "demo host: %s\n", message.c_str());
  return 1;
}

std::expected<std::vector<DemoWord>, std::string> read_words(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::unexpected("cannot open " + path);
  std::vector<DemoWord> words;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    DemoWord w;
    int flag = 0;
    if (!std::getline(fields, w.text, '\t') || !(fields >> w.start >> w.end >> flag) ||
        !(w.start < w.end))
      return std::unexpected(path + ": unreadable line \"" + line + "\"");
    w.flagged = flag != 0;
    words.push_back(std::move(w));
  }
  if (words.empty()) return std::unexpected(path + " names no words");
  return words;
}

// Runs of output frames that differ from the input, closer than 0.1 s joined (a muted word
// has quiet moments of its own).
std::vector<Interval> touched_intervals(const std::vector<float>& in,
                                        const std::vector<float>& out) {
  std::vector<Interval> runs;
  const std::size_t join = static_cast<std::size_t>(0.1 * kRate);
  std::optional<std::size_t> start;
  std::size_t last = 0;
  for (std::size_t i = 0; i < in.size() && i < out.size(); ++i) {
    if (std::fabs(out[i] - in[i]) <= kTouched) continue;
    if (start && i - last > join) {
      runs.push_back({*start / kRate, (last + 1) / kRate});
      start.reset();
    }
    if (!start) start = i;
    last = i;
  }
  if (start) runs.push_back({*start / kRate, (last + 1) / kRate});
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args{{"--delay", "4"}, {"--mode", "beep"}};
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* needed : {"--module", "--data", "--input", "--words", "--output", "--report"})
    if (!args.contains(needed)) return fail(std::string("missing ") + needed);
  const double delay_secs = std::atof(args["--delay"].c_str());
  if (!(delay_secs >= 2.0 && delay_secs <= 10.0)) return fail("--delay must be 2 to 10 s");

  auto input = read_wav(args["--input"]);
  if (!input) return fail(input.error());
  if (input->rate != 48000) return fail("the input must be sampled at 48 kHz");
  auto words = read_words(args["--words"]);
  if (!words) return fail(words.error());
  const std::vector<float>& speech = input->channels[0];

  ObsHost::get();
  auto account = LoopbackAccount::start();
  if (!account) return fail(account.error());
  (*account)->export_environment();
  if (auto stored = (*account)->store_session(); !stored) return fail(stored.error());
  auto loaded = load_module(args["--module"], args["--data"]);
  if (!loaded) return fail(loaded.error());

  // Silence until the session is live, then the file: so the recogniser hears it all on one
  // connection whose stream begins with the first frame.
  std::atomic<std::uint64_t> speech_start{~0ull};
  auto signal = [&](std::uint64_t frame, std::size_t) {
    const std::uint64_t start = speech_start.load();
    if (frame < start || frame - start >= speech.size()) return 0.0f;
    return speech[frame - start];
  };
  CensorFilterSettings settings;
  settings.delay_secs = delay_secs;
  settings.censor_mode = args["--mode"];
  auto source = FilteredSource::create(settings, signal);
  if (!source) return fail(source.error());
  const auto delay = static_cast<std::uint64_t>(std::llround(delay_secs * kRate));

  auto is_live = [] { return live_line_count() > 0; };
  (*source)->push_in_real_time(static_cast<std::uint64_t>(15 * kRate), 480, is_live);
  if (!is_live()) return fail("the session did not go live within 15 s");
  if ((*source)->input_frames() + static_cast<std::uint64_t>(kRate) > delay)
    return fail("the session went live too late for its stream to begin with the first frame");
  speech_start = (*source)->input_frames();

  // The recogniser's times are on its stream, which lags the input by the resampler.
  auto resampler = hushmark::dsp::Resampler::create(48000);
  if (!resampler) return fail(resampler.error());
  const double lag = static_cast<double>(resampler->latency()) / 16000.0;
  const double offset = static_cast<double>(speech_start.load()) / kRate + lag;
  std::vector<StreamWord> flagged;
  for (const auto& w : *words)
    if (w.flagged) flagged.push_back({w.text, w.start + offset, w.end + offset, true});
  (*account)->words().flag_words(flagged);

  (*source)->push_in_real_time(speech.size() + static_cast<std::uint64_t>(0.5 * kRate));
  while ((*source)->input_frames() < speech_start + speech.size() + delay) (*source)->push(480);

  // The censored file: the output from where the speech left the delay.
  const auto& out = (*source)->output();
  WavAudio censored;
  censored.rate = 48000;
  const std::uint64_t from = speech_start + delay;
  if (out.empty() || out[0].size() < from + speech.size())
    return fail("the filter gave back less audio than it was given");
  censored.channels.emplace_back(
      out[0].begin() + static_cast<std::ptrdiff_t>(from),
      out[0].begin() + static_cast<std::ptrdiff_t>(from + speech.size()));
  source->reset();
  ObsHost::get().shutdown();
  if (auto written = write_wav(args["--output"], censored); !written) return fail(written.error());

  // What was censored, compared with the input, word by word.
  const auto touched = touched_intervals(speech, censored.channels[0]);
  std::ofstream report(args["--report"], std::ios::trunc);
  report << "word\tstart\tend\tflagged\tcensored\n";
  bool ok = true;
  for (const auto& w : *words) {
    bool covered = false, overlapped = false;
    Interval beeped;
    for (const auto& t : touched) {
      if (t.start <= w.start && t.end >= w.end) {
        covered = true;
        beeped = t;
      }
      overlapped |= t.start < w.end && t.end > w.start;
    }
    const bool censored_word = w.flagged ? covered : overlapped;
    report << fmt::format("{}\t{:.3f}\t{:.3f}\t{}\t{}\n", w.text, w.start, w.end,
                          w.flagged ? "yes" : "no", censored_word ? "yes" : "no");
    if (w.flagged && covered)
      std::printf(
          "censored \"%s\", spoken at %.2f-%.2f s: %s %.2f-%.2f s of the output file (live, "
          "%.1f s later)\n",
          w.text.c_str(), w.start, w.end, settings.censor_mode == "mute" ? "muted" : "beeped",
          beeped.start, beeped.end, delay_secs);
    if (w.flagged != censored_word) {
      ok = false;
      std::fprintf(stderr, "demo host: \"%s\" at %.2f s was %s\n", w.text.c_str(), w.start,
                   w.flagged ? "not censored" : "censored, though not flagged");
    }
  }
  for (const auto& t : touched)
    report << fmt::format("interval\t{:.3f}\t{:.3f}\t-\t-\n", t.start, t.end);
  return ok ? 0 : 1;
}
