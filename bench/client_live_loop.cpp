// A live session's own delays and cost against the loopback live service, the service on
// threads of its own: (a) from the last sample of a message entering the session's audio
// channel to that message arriving at the service, (b) from the service's words message to its
// span being readable by the filter, as median and 99th percentile over a few thousand round
// trips; and the CPU the session's run-time threads use while streaming live in real time (the
// service's threads and the feeding thread, which plays the audio thread, not counted).

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "client/auth/memory_session_store.hpp"
#include "client/auth/service_client.hpp"
#include "client/connection/live_connection.hpp"
#include "client/core/doorbell.hpp"
#include "client/core/log.hpp"
#include "client/core/runtime.hpp"
#include "client/core/timeout.hpp"
#include "client/session/live_slot.hpp"
#include "client/session/new_session.hpp"
#include "client/session/offer_chunk.hpp"
#include "client/session/run_live_connection.hpp"
#include "client/session/stream/audio_stream.hpp"
#include "tests/support/fake_live_service.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/test_jwt.hpp"

namespace {

namespace asio = boost::asio;
using namespace hushmark::client;
using namespace std::chrono_literals;
using hushmark::testing::FakeLiveService;
using hushmark::testing::LiveAction;
using hushmark::testing::LiveFrame;
using hushmark::testing::LiveFrameKind;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMessageSamples = AudioStream::kMessageSamples;

AudioChunk chunk_at(std::uint64_t position, std::size_t samples) {
  AudioChunk chunk{position, std::vector<std::int16_t>(samples)};
  for (std::size_t i = 0; i < samples; ++i)
    chunk.samples[i] = static_cast<std::int16_t>((position + i) % 30000 + 1);
  return chunk;
}

// Nanoseconds on the CPU of every thread of this process named `name`.
std::uint64_t cpu_of_threads_named(const std::string& name) {
  std::uint64_t total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + entry->d_name;
    std::ifstream comm(base + "/comm");
    std::string thread_name;
    std::getline(comm, thread_name);
    if (thread_name != name) continue;
    std::ifstream schedstat(base + "/schedstat");
    std::uint64_t on_cpu = 0;
    schedstat >> on_cpu;
    total += on_cpu;
  }
  closedir(dir);
  return total;
}

// The session's warnings and errors, and its info lines, on stderr: when a run's connection ends
// early, they say why.
class StderrLog final : public hushmark::log::Logger {
 public:
  bool enabled(hushmark::log::Level level, std::string_view) const override {
    return level <= hushmark::log::Level::Info;
  }
  void log(const hushmark::log::Record& record) override {
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(record.target.size()),
                 record.target.data(), static_cast<int>(record.message.size()),
                 record.message.data());
  }
};

void log_to_stderr() {
  static StderrLog logger;
  hushmark::log::set_logger(&logger);
  hushmark::log::set_max_level(3);
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// A signed-in session live on the loopback service, its audio fed by the caller.
class LiveBench {
 public:
  // `words`: the service answers each binary message k with one profane word inside it.
  explicit LiveBench(bool words) {
    log_to_stderr();
    runtime_ = *Runtime::create();
    service_ = std::move(*hushmark::testing::FakeService::create());
    live_ = std::move(*FakeLiveService::create());
    hushmark::testing::FakeApi api_routes{*service_};
    auto store = std::make_shared<MemorySessionStore>();
    (void)store->save({"saved-refresh-token", "bench@x.test"});
    token_ = hushmark::testing::make_token_with_lifetime(1000, 36000, "bench");
    api_routes.refresh_ok(token_, "next-refresh-token");
    api_routes.quota_ok("bench@x.test", "pro", 36000, 0);
    auto api = Api::create(api_routes.base_url(), "agent/1",
                           {.request_timeout = 5000ms, .connect_timeout = 5000ms});
    client_ = ServiceClient::create(
        *api, Endpoints{"https://site.test/", api_routes.base_url(), live_->url()}, store,
        [](const std::string&) {}, runtime_->executor(), runtime_->blocking_executor());
    auto rx = client_->subscribe();
    const auto until = Clock::now() + 5s;
    while (!std::holds_alternative<AccountState::SignedIn>(rx.snapshot().value) &&
           Clock::now() < until)
      std::this_thread::sleep_for(1ms);

    hushmark::testing::LiveScript script;
    script.on_message = [words](const LiveFrame&, std::size_t index) {
      if (index == 0)
        return std::vector<LiveAction>{LiveAction::text(
            R"({"type":"auth_ok","tier":"pro","remaining_seconds":36000,"progress":true})")};
      if (!words) return std::vector<LiveAction>{};
      const double start = static_cast<double>(index - 1) * 0.08;
      return std::vector<LiveAction>{LiveAction::text(fmt::format(
          R"({{"type":"words","words":[{{"text":"w","start_sec":{},"end_sec":{},"profane":true}}]}})",
          start, start + 0.05))};
    };
    live_->script(std::move(script));

    auto shared = std::make_shared<const PluginShared>(PluginShared{
        live_->url(), "device-1", "1.0.0", "29.0.2", client_, LiveSessionSlot::create()});
    auto [spans_tx, spans_rx] = make_channel<CensorSpan>(256);
    auto [audio_tx, audio_rx] = make_channel<AudioChunk>(2048);
    spans_rx_.emplace(std::move(spans_rx));
    audio_tx_.emplace(std::move(audio_tx));
    bell_ = *Doorbell::create();
    SessionChannels channels{std::move(spans_tx),
                             std::move(audio_rx),
                             bell_,
                             std::make_shared<HoldPosition>(),
                             std::make_shared<std::atomic<std::uint64_t>>(0),
                             std::make_shared<std::atomic<std::uint64_t>>(0),
                             48,
                             48000};
    SessionConfig config;
    config.delay = 2s;
    auto [session, handle] = new_session(shared, std::move(channels), config,
                                         std::make_shared<Host>(), SessionTimings{});
    session_ = std::make_unique<Session>(std::move(session));
    handle_.emplace(std::move(handle));
    session_->access_token = token_;
    // The audio the supervisor buffers before it goes live: the session is ready at its first
    // watchdog tick (due at once, and possibly served before the audio channel), and the
    // replay sends it as the first message.
    session_->replay.push(chunk_at(position_, kMessageSamples), session_->timings.now());
    position_ += kMessageSamples;

    auto strand = asio::make_strand(runtime_->executor());
    auto connecting =
        [](std::string url, std::string token,
           LiveConnectionLimits limits) -> asio::awaitable<std::optional<LiveAuthorized>> {
      AuthMessage auth;
      auth.token = std::move(token);
      auto result = co_await connect_and_auth(std::move(url), std::move(auth), limits);
      if (!result) co_return std::nullopt;
      co_return std::move(*result);
    };
    auto authorized =
        asio::co_spawn(strand, connecting(live_->url(), token_, LiveConnectionLimits{}),
                       asio::use_future)
            .get();
    if (!authorized) throw std::runtime_error("no live connection");
    running_ = asio::co_spawn(strand,
                              run_live_connection(*session_, std::move(authorized->connection),
                                                  authorized->plan, authorized->progress, config),
                              asio::use_future);
  }

  ~LiveBench() {
    session_->cancel.cancel();
    if (running_.valid()) running_.wait_for(5s);
    handle_.reset();
    session_.reset();
    client_.reset();
    runtime_->shutdown(std::chrono::seconds(2));
  }

  // Offers one chunk as the filter does (the bell rung when the chunk reaches the session's
  // threshold) and gives the moment its last sample entered.
  Clock::time_point offer(std::size_t samples) {
    const auto entered = Clock::now();
    offer_chunk(*audio_tx_, *session_->channels.bell_threshold, *bell_,
                chunk_at(position_, samples));
    position_ += samples;
    return entered;
  }

  std::optional<Clock::time_point> span_within(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (spans_rx_->try_receive()) return Clock::now();
    }
    return std::nullopt;
  }

  std::vector<Clock::time_point> binary_arrivals() const {
    std::vector<Clock::time_point> out;
    const auto connections = live_->connections();
    if (connections.empty()) return out;
    for (const auto& frame : connections[0].frames)
      if (frame.kind == LiveFrameKind::Binary) out.push_back(frame.arrived);
    return out;
  }

  bool live() { return running_.valid() && running_.wait_for(0s) == std::future_status::timeout; }

  // Why the connection ended, once it has.
  std::string ended_with() {
    if (live() || !running_.valid()) return "still live";
    const SessionOutcome outcome = running_.get();
    return std::visit(
        [](const auto& v) -> std::string {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, SessionOutcome::EnterStatus>)
            return fmt::format("status {}", v.status);
          else if constexpr (std::is_same_v<V, SessionOutcome::Retry>)
            return fmt::format("retry as {}", static_cast<int>(v.reason));
          else if constexpr (std::is_same_v<V, SessionOutcome::ReconnectNow>)
            return "reconnect now";
          else if constexpr (std::is_same_v<V, SessionOutcome::Halt>)
            return "halt";
          else
            return "stop";
        },
        outcome.value);
  }

 private:
  struct Host final : SourceHost {
    bool filter_enabled() override { return true; }
    bool parent_muted() override { return false; }
    bool parent_on_air() override { return true; }
    std::string parent_name() override { return "Mic"; }
    void refresh_properties() override {}
  };

  std::shared_ptr<Runtime> runtime_;
  std::unique_ptr<hushmark::testing::FakeService> service_;
  std::unique_ptr<FakeLiveService> live_;
  std::shared_ptr<ServiceClient> client_;
  std::string token_;
  std::unique_ptr<Session> session_;
  std::optional<SessionHandle> handle_;
  std::optional<Receiver<CensorSpan>> spans_rx_;
  std::optional<Sender<AudioChunk>> audio_tx_;
  std::shared_ptr<Doorbell> bell_;
  std::uint64_t position_ = 16000;
  std::future<SessionOutcome> running_;
};

// One message per chunk, one word per message: each round trip is a message to the service
// and its span back, one after the other, a millisecond apart.
void BM_LiveRoundTrips(benchmark::State& state) {
  constexpr std::size_t kTrips = 3000;
  std::vector<double> to_service_us;
  std::vector<double> to_filter_us;
  for (auto _ : state) {
    LiveBench bench(true);
    std::this_thread::sleep_for(100ms);  // the first message (sent above) and its span
    (void)bench.span_within(100ms);
    std::vector<Clock::time_point> entered;
    std::vector<Clock::time_point> readable;
    for (std::size_t k = 0; k < kTrips && bench.live(); ++k) {
      entered.push_back(bench.offer(kMessageSamples));
      auto span = bench.span_within(100ms);
      readable.push_back(span.value_or(Clock::time_point{}));
      std::this_thread::sleep_for(1ms);
    }
    const auto arrivals = bench.binary_arrivals();
    // Arrival 0 is the message sent before the round trips.
    for (std::size_t k = 0; k < entered.size() && k + 1 < arrivals.size(); ++k) {
      to_service_us.push_back(
          std::chrono::duration<double, std::micro>(arrivals[k + 1] - entered[k]).count());
      if (readable[k] != Clock::time_point{})
        to_filter_us.push_back(
            std::chrono::duration<double, std::micro>(readable[k] - arrivals[k + 1]).count());
    }
  }
  state.counters["trips"] = static_cast<double>(to_service_us.size());
  state.counters["audio_to_service_p50_us"] = percentile(to_service_us, 0.5);
  state.counters["audio_to_service_p99_us"] = percentile(to_service_us, 0.99);
  state.counters["spans"] = static_cast<double>(to_filter_us.size());
  state.counters["words_to_spans_p50_us"] = percentile(to_filter_us, 0.5);
  state.counters["words_to_spans_p99_us"] = percentile(to_filter_us, 0.99);
}
BENCHMARK(BM_LiveRoundTrips)->Iterations(1)->Unit(benchmark::kMillisecond);

// Real-time streaming: a 20 ms chunk every 20 ms for ten seconds, Pings every second, no
// words; the CPU of the session's run-time threads over that time, in percent of one core.
void BM_LiveStreamingCpu(benchmark::State& state) {
  constexpr auto kPeriod = 10s;
  double percent = 0;
  for (auto _ : state) {
    LiveBench bench(false);
    std::this_thread::sleep_for(200ms);
    const auto cpu_before = cpu_of_threads_named("hushmark-net");
    const auto started = Clock::now();
    auto next = started;
    while (Clock::now() - started < kPeriod && bench.live()) {
      bench.offer(320);
      next += 20ms;
      std::this_thread::sleep_until(next);
    }
    const auto elapsed = Clock::now() - started;
    const auto cpu = cpu_of_threads_named("hushmark-net") - cpu_before;
    percent =
        100.0 * static_cast<double>(cpu) /
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    if (!bench.live()) {
      // Kept: the benchmark library holds on to the text, not a copy.
      static std::string why;
      why = "the connection ended while streaming: " + bench.ended_with();
      state.SkipWithError(why.c_str());
    }
  }
  state.counters["session_cpu_percent_of_core"] = percent;
}
BENCHMARK(BM_LiveStreamingCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
