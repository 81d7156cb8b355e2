/*
 * Runs a module inside libobs for a test suite and checks its output sample by sample. The suite's
 * set-up starts libobs and the loopback account and exports the environment; the set-up of each
 * test then loads the module and clears the recorded words and log. The conversions between stream
 * times and input frames all rest on resampler_latency(), and the comparisons use exact equality,
 * so the expected values must be computed just as the filter computes them.
 */
#include "tests/obs/module_fixture.hpp"

#include <fmt/format.h>

#include "dsp/resampler.hpp"
#include "tests/obs/module_host.hpp"
#include "tests/obs/module_log.hpp"
#include "tests/obs/obs_host.hpp"

namespace hushmark::testing {

std::unique_ptr<LoopbackAccount> ModuleTest::account_;
bool ModuleTest::stored_session_ = true;

std::uint64_t resampler_latency() {
  // Measured once per process; it is 0 if no resampler can be created.
  static const std::uint64_t latency = [] {
    auto made = dsp::Resampler::create(48000);
    return made ? made->latency() : 0;
  }();
  return latency;
}

// Removes the resampler's lag, then scales 16 kHz positions to 48 kHz, so 16000 samples past the
// lag give frame 48000. Times inside the lag clamp to frame 0; the negated test also catches NaN,
// which must not reach the integer conversion.
std::uint64_t stream_frame(double t, std::uint64_t origin) {
  double x =
      (t * kStreamRate + static_cast<double>(origin)) - static_cast<double>(resampler_latency());
  if (!(x >= 0.0)) x = 0.0;
  return static_cast<std::uint64_t>(std::llround(x * kObsRate / kStreamRate));
}

// The inverse of stream_frame() for origin 0: stream_frame(stream_time(1.0)) is 48000.
double stream_time(double input_seconds) {
  return input_seconds + static_cast<double>(resampler_latency()) / kStreamRate;
}

// Pads the word by 0.15 s before and 0.25 s after, and counts at most 3 s of its length. A word
// from stream_time(1.0) to stream_time(1.4) covers input seconds 0.85 to 1.65, which is frames
// 40800 to 79200.
FrameSpan censored_span(const StreamWord& word) {
  const double end = std::min(word.start_sec + 3.0, word.end_sec);
  return {stream_frame(word.start_sec - 0.15), stream_frame(end + 0.25)};
}

// A 1 kHz sine, 48 frames to a cycle, that peaks at 0.15 on frame 12. The phase stays in double
// until the final cast, because the result is compared for equality.
float beep_at(std::uint64_t p) {
  const double phase_step = 6283.185307179586 / kObsRate;
  return static_cast<float>(std::sin(static_cast<double>(p) * phase_step) * 0.15);
}

// Values run from 0.001 to just under 0.011 and repeat every 1000 frames. Frame 1 gives 0.00107 on
// channel 0 and 0.00238 on channel 1, so a swapped channel or a small shift shows up as a
// mismatch.
float quiet_sample(std::uint64_t frame, std::size_t channel) {
  return 0.001f + 0.01f * static_cast<float>((frame * 7 + channel * 131) % 1000) / 1000.0f;
}

Signal signal_with_bursts(std::vector<std::pair<double, double>> bursts) {
  return [bursts = std::move(bursts)](std::uint64_t frame, std::size_t channel) {
    const double t = static_cast<double>(frame) / kObsRate;
    for (const auto& [from, to] : bursts)
      if (t >= from && t < to)
        return static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * t));
    return quiet_sample(frame, channel);
  };
}

// Counts a mismatch per channel and frame but describes only the first five. An empty range also
// yields an empty report, so callers have to make sure that from is below to.
std::string compare_with(const FilteredSource& source, std::uint64_t from, std::uint64_t to,
                         const std::function<float(std::uint64_t, std::size_t)>& expected_at) {
  const auto& out = source.output();
  if (out.empty()) return "no output recorded";
  if (to > out[0].size()) return fmt::format("only {} output frames, {} wanted", out[0].size(), to);
  std::string report;
  std::size_t mismatches = 0;
  for (std::size_t c = 0; c < out.size(); ++c) {
    for (std::uint64_t p = from; p < to; ++p) {
      const float expected = expected_at(p, c);
      if (out[c][p] == expected) continue;
      if (++mismatches <= 5)
        report += fmt::format("channel {} frame {}: {} instead of {}\n", c, p, out[c][p], expected);
    }
  }
  if (mismatches > 5) report += fmt::format("... {} frames in all\n", mismatches);
  return report;
}

std::string compare_with_delayed_input(const FilteredSource& source, std::uint64_t delay,
                                       std::uint64_t from, std::uint64_t to) {
  return compare_with(source, from, to, [&](std::uint64_t p, std::size_t c) {
    // Frames before the delay are expected to be silent; testing for them first also keeps the
    // unsigned subtraction from wrapping.
    return p < delay ? 0.0f : source.signal()(p - delay, c);
  });
}

void ModuleTest::SetUpTestSuite() {
  ObsHost::get();
  auto started = LoopbackAccount::start();
  ASSERT_TRUE(started) << started.error();
  account_ = std::move(*started);
  account_->export_environment();
  // Has to follow export_environment(), which unsets BROWSER.
  account_->export_confirming_browser();
  if (stored_session_) {
    auto stored = account_->store_session();
    ASSERT_TRUE(stored) << stored.error();
  }
}

void ModuleTest::TearDownTestSuite() {
  // The module's run time ends with libobs (the module's unload); only then may the service
  // it talks to go.
  ObsHost::get().shutdown();
  account_.reset();
}

void ModuleTest::SetUp() {
  ASSERT_TRUE(account_);
  ASSERT_TRUE(ObsHost::get().running()) << "libobs was shut down earlier in this process";
  auto loaded = load_module(HUSHMARK_MODULE_PATH, HUSHMARK_DATA_DIR);
  ASSERT_TRUE(loaded) << loaded.error();
  // Each test reads the lines and streams of its own session.
  account_->words().reset();
  ObsHost::get().clear_log();
}

std::unique_ptr<FilteredSource> ModuleTest::make_source(const CensorFilterSettings& settings,
                                                        Signal signal) {
  auto made = FilteredSource::create(settings, std::move(signal));
  EXPECT_TRUE(made) << made.error();
  return made ? std::move(*made) : nullptr;
}

std::optional<LiveLine> ModuleTest::push_until_live(FilteredSource& source, std::size_t n,
                                                    std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Pushing ends at the n-th live line, at the deadline, or after the limit's worth of frames (15
  // s is 720000), whichever comes first.
  source.push_in_real_time(
      static_cast<std::uint64_t>(std::chrono::duration<double>(limit).count() * kObsRate), 480,
      [&] { return live_line_count() >= n || std::chrono::steady_clock::now() >= until; });
  std::size_t seen = 0;
  for (const auto& line : ObsHost::get().log()) {
    // seen grows only on live lines, so with n = 2 the first one is skipped and the second is
    // returned.
    if (!is_live_line(line) || ++seen < n) continue;
    LiveLine live;
    live.session = std::atoi(line.text.c_str() + std::string_view("[Hushmark] session ").size());
    live.input_frames = source.input_frames();
    return live;
  }
  return std::nullopt;
}

}  // namespace hushmark::testing
