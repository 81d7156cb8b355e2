// The built module's filter through OBS, per 1024-frame buffer of 48 kHz stereo (21.33 ms of
// audio): obs_source_output_audio on a source carrying "hushmark_filter" (2.5 s delay, its
// session live and streaming to the loopback service, which answers with recognition
// progress) until the filtered buffer reaches the source's capture callback, against the same
// on a source without the filter. `added_rt_pct` is the filter's added cost per buffer as a
// percentage of the buffer's real time. BM_FilterAddedCost/<speedup> pushes each source's
// buffers at that many times real time, the two sources in turn, so that every push follows an
// idle wait of half a buffer's period (the waits are not timed): /1 as capture devices deliver
// them, with the caches and the processor as an idle wait leaves them; /0 back to back,
// everything hot. BM_SourceWithoutFilter and BM_SourceWithHushmarkFilter push back to back.
// Long back-to-back runs would overflow the session's audio channel (gaps, a reconnect): the
// iteration counts stay within it. `connections` counts the live connections so far (1: it
// never reconnected). Needs an X display (libobs); run it under xvfb-run.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "tests/obs/filtered_source.hpp"
#include "tests/obs/loopback_account.hpp"
#include "tests/obs/module_host.hpp"
#include "tests/obs/module_log.hpp"
#include "tests/obs/obs_host.hpp"

namespace {

using namespace hushmark::testing;
using namespace std::chrono_literals;

constexpr std::uint32_t kFrames = 1024;
constexpr double kBufferSeconds = kFrames / 48000.0;

// Waits until the next push is due when `pushes` pushes share each buffer's period at
// `speedup` times real time; 0: never waits.
class Pacer {
 public:
  Pacer(double speedup, int pushes)
      : period_(speedup > 0.0 ? kBufferSeconds / speedup / pushes : 0.0) {}
  void wait() {
    if (pushes_++ == 0) start_ = std::chrono::steady_clock::now();
    if (period_ <= 0.0) return;
    std::this_thread::sleep_until(
        start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(period_ * static_cast<double>(pushes_ - 1))));
  }

 private:
  double period_;
  std::chrono::steady_clock::time_point start_;
  std::uint64_t pushes_ = 0;
};

float sample(std::uint64_t frame, std::size_t channel) {
  return 0.25f * static_cast<float>((frame * 7 + channel * 131) % 97) / 97.0f - 0.1f;
}

// Wall time per buffer as a percentage of the buffer's length.
double rt_pct(double seconds, benchmark::IterationCount iterations) {
  return iterations > 0 ? 100.0 * seconds / static_cast<double>(iterations) / kBufferSeconds : 0.0;
}

struct Setup {
  std::unique_ptr<LoopbackAccount> account;
  std::unique_ptr<FilteredSource> filtered;
  std::unique_ptr<FilteredSource> plain;  // the same source and signal without the filter
  std::string error;
};

// Once per run: the module loaded, its session live.
Setup& setup() {
  static Setup* const made = [] {
    auto* s = new Setup();
    ObsHost::get();
    auto account = LoopbackAccount::start();
    if (!account) {
      s->error = account.error();
      return s;
    }
    s->account = std::move(*account);
    s->account->export_environment();
    if (auto stored = s->account->store_session(); !stored) {
      s->error = stored.error();
      return s;
    }
    if (auto loaded = load_module(HUSHMARK_MODULE_PATH, HUSHMARK_DATA_DIR); !loaded) {
      s->error = loaded.error();
      return s;
    }
    auto filtered = FilteredSource::create({.delay_secs = 2.5}, sample);
    if (!filtered) {
      s->error = filtered.error();
      return s;
    }
    s->filtered = std::move(*filtered);
    auto live = [] { return live_line_count() > 0; };
    s->filtered->push_in_real_time(48000 * 15, kFrames, live);
    if (!live()) s->error = "the session did not go live";
    // Both only count their output from here on.
    s->filtered->stop_recording();
    s->plain = FilteredSource::create_unfiltered(sample);
    s->plain->stop_recording();
    return s;
  }();
  return *made;
}

void push_filtered(Setup& s) {
  s.filtered->push(kFrames);
}
void push_plain(Setup& s) {
  s.plain->push(kFrames);
}

// One source's buffers back to back.
template <void (*Push)(Setup&)>
void BM_Source(benchmark::State& state) {
  auto& s = setup();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  std::chrono::duration<double> elapsed{};
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    Push(s);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    state.SetIterationTime(took.count());
    elapsed += took;
  }
  state.counters["rt_pct"] = rt_pct(elapsed.count(), state.iterations());
  state.counters["connections"] = static_cast<double>(s.account->live().connections().size());
}

void BM_SourceWithoutFilter(benchmark::State& state) {
  BM_Source<push_plain>(state);
}
void BM_SourceWithHushmarkFilter(benchmark::State& state) {
  BM_Source<push_filtered>(state);
}

// Both sources in turn, each buffer timed on its own, so that both see the same machine: the
// difference is what the filter adds. Each push has its own idle wait before it, so that
// neither finds the code the two share (OBS's own audio path) warmed by the other.
void BM_FilterAddedCost(benchmark::State& state) {
  auto& s = setup();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  using Clock = std::chrono::steady_clock;
  Clock::duration with{}, without{};
  Pacer pacer(static_cast<double>(state.range(0)), 2);
  const auto timed = [&pacer, &s](void (*push)(Setup&)) {
    pacer.wait();
    const auto t0 = Clock::now();
    push(s);
    return Clock::now() - t0;
  };
  for (auto _ : state) {
    const auto filtered = timed(push_filtered);
    const auto plain = timed(push_plain);
    with += filtered;
    without += plain;
    state.SetIterationTime(std::chrono::duration<double>(filtered + plain).count());
  }
  const double n = static_cast<double>(state.iterations());
  const double with_s = std::chrono::duration<double>(with).count() / n;
  const double without_s = std::chrono::duration<double>(without).count() / n;
  state.counters["with_us"] = with_s * 1e6;
  state.counters["without_us"] = without_s * 1e6;
  state.counters["added_us"] = (with_s - without_s) * 1e6;
  state.counters["added_rt_pct"] = 100.0 * (with_s - without_s) / kBufferSeconds;
  // The session kept up: still the one live connection.
  state.counters["connections"] = static_cast<double>(s.account->live().connections().size());
}

}  // namespace

BENCHMARK(BM_SourceWithoutFilter)->UseManualTime()->Iterations(2000);
BENCHMARK(BM_SourceWithHushmarkFilter)->UseManualTime()->Iterations(500);
BENCHMARK(BM_FilterAddedCost)->UseManualTime()->Iterations(500)->Arg(0)->Arg(16)->Arg(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Sources first, then libobs (unloading the module), then the service it talked to.
  auto& s = setup();
  s.filtered.reset();
  s.plain.reset();
  ObsHost::get().shutdown();
  s.account.reset();
  return 0;
}
