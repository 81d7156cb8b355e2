/*
 * Keeps one set of fake services and one loaded module for the whole process, and gives tests
 * microphones, filters, an audio thread and log queries to work with them. hushmark_module()
 * starts libobs, then calls module_services() to set the environment, and only then opens and
 * initialises the module. add_hushmark_filter() goes through it, so creating a filter is enough to
 * bring everything up. AudioPump feeds sources from its own thread while the test watches the log.
 */
#include "tests/obs/module_harness.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <util/platform.h>

#include "tests/obs/obs_host.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_jwt.hpp"

namespace hushmark::testing {
namespace {

constexpr const char* kMicId = "hushmark_test_mic";
constexpr const char* kCameraMicId = "hushmark_test_camera_mic";
constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 480;  // 10 ms

std::atomic<std::uint64_t> g_sessions{0};

// The static initialiser makes registration happen once, however many microphones are created. The
// two types differ only in id and in the asynchronous video flag.
void register_mic_types() {
  static const bool registered = [] {
    for (const auto& [id, flags] :
         {std::pair{kMicId, OBS_SOURCE_AUDIO},
          std::pair{kCameraMicId, OBS_SOURCE_AUDIO | OBS_SOURCE_ASYNC_VIDEO}}) {
      obs_source_info info{};
      info.id = id;
      info.type = OBS_SOURCE_TYPE_INPUT;
      info.output_flags = static_cast<std::uint32_t>(flags);
      info.get_name = [](void*) { return "Test microphone"; };
      // Returning the source itself gives each microphone non-null instance data without an
      // allocation, so destroy has nothing to free.
      info.create = [](obs_data_t*, obs_source_t* self) -> void* { return self; };
      info.destroy = [](void*) {};
      obs_register_source(&info);
    }
    return true;
  }();
  (void)registered;
}

void setenv_or_throw(const char* name, const std::string& value) {
  if (::setenv(name, value.c_str(), 1) != 0) throw std::runtime_error("setenv failed");
}

}  // namespace

// The services are created on the first call and never deleted, so the returned reference stays
// valid even while other statics are being destroyed. If creation throws, the static stays
// uninitialised and the next call tries again.
ModuleServices& module_services() {
  static ModuleServices* const services = [] {
    auto* made = new ModuleServices();
    auto api = FakeService::create();
    if (!api) throw std::runtime_error(api.error());
    auto live = FakeLiveService::create();
    if (!live) throw std::runtime_error(live.error());
    made->api = std::move(*api);
    made->live = std::move(*live);
    made->access_token = make_token_with_lifetime(1000, 3600, "session");
    FakeApi fake{*made->api};
    fake.refresh_ok(made->access_token, "refresh-secret-1");
    fake.quota_ok("e@x", "pro", 3600, 0);
    made->live->script(answer_first_message(
        R"({"type":"auth_ok","tier":"pro","remaining_seconds":3600,"progress":true})"));

    // Never deleted either, so no destructor runs on the folder while the module may still use its
    // session file.
    static TempDir* const files = new TempDir();
    const std::string session_file = files->file("session.json");
    // The saved token differs from the refresh-secret-1 that a refresh hands out, so the two can
    // be told apart. The temporary stream closes at the end of the statement, so the file is
    // complete before the module is loaded.
    std::ofstream(session_file) << R"({"refresh_token":"refresh-secret-0","email":"e@x"})";
    for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                             "all_proxy", "NO_PROXY", "no_proxy", "HUSHMARK_DEV", "BROWSER"})
      ::unsetenv(name);
    setenv_or_throw("HUSHMARK_SITE_URL", made->api->origin());
    setenv_or_throw("HUSHMARK_API_URL", FakeApi{*made->api}.base_url());
    setenv_or_throw("HUSHMARK_WS_URL", made->live->url());
    setenv_or_throw("HUSHMARK_SESSION_FILE", session_file);
    setenv_or_throw("XDG_CONFIG_HOME", files->path().string());
    return made;
  }();
  return *services;
}

// Any failure throws out of the initialiser, so callers never receive a null module.
obs_module_t* hushmark_module() {
  static obs_module_t* const module = [] {
    ObsHost::get();
    module_services();
    obs_module_t* opened = nullptr;
    const int result = obs_open_module(&opened, HUSHMARK_MODULE_PATH, HUSHMARK_DATA_DIR);
    if (result != MODULE_SUCCESS || opened == nullptr)
      throw std::runtime_error("obs_open_module failed: " + std::to_string(result));
    if (!obs_init_module(opened)) throw std::runtime_error("obs_init_module failed");
    return opened;
  }();
  return module;
}

// Loads the module if that has not happened yet. The result is null when the symbol is not found,
// and the caller has to cast it to the right type.
void* module_symbol(const char* name) {
  return os_dlsym(obs_get_module_lib(hushmark_module()), name);
}

std::string hushmark_line(std::string_view message) {
  return "[Hushmark] " + std::string(message);
}

// Looks before it checks the deadline, so a limit of zero still gets one look and a line logged
// during the last 5 ms sleep is still found.
bool wait_for_log(int level, std::string_view text, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ObsHost::get().log_contains(level, text)) {
    if (std::chrono::steady_clock::now() >= until) {
      // What the module did say, for the failure's report.
      for (const auto& line : ObsHost::get().log_with_prefix("[Hushmark]"))
        std::fprintf(stderr, "  logged %d: %s\n", line.level, line.text.c_str());
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Counts lines whose level and whole text both match; a line that merely contains the text does
// not count.
std::size_t log_count(int level, std::string_view text) {
  std::size_t n = 0;
  for (const auto& line : ObsHost::get().log()) n += line.level == level && line.text == text;
  return n;
}

obs::SourceRef create_mic(const char* name, bool video) {
  ObsHost::get();
  register_mic_types();
  obs::SourceRef source(obs_source_create(video ? kCameraMicId : kMicId, name, nullptr, nullptr));
  if (!source) throw std::runtime_error("could not create a test microphone");
  return source;
}

ModuleFilter add_hushmark_filter(obs_source_t* source, obs_data_t* settings, const char* name) {
  hushmark_module();
  ModuleFilter made;
  made.filter.reset(obs_source_create("hushmark_filter", name, settings, nullptr));
  // Only a filter with instance data takes a number. If the first succeeds, the second fails and
  // the third succeeds, they get 1, 0 and 2.
  if (made.filter && obs_obj_get_data(made.filter.get()) != nullptr) {
    made.session = g_sessions.fetch_add(1) + 1;
    if (source != nullptr) obs_source_filter_add(source, made.filter.get());
  }
  return made;
}

std::string status_line(const ModuleFilter& filter, std::string_view status) {
  return hushmark_line(fmt::format("session {}: {}", filter.session, status));
}

std::string live_line(const ModuleFilter& filter) {
  return hushmark_line(fmt::format("session {} live: tier pro, 3600s left", filter.session));
}

std::string stopped_line(const ModuleFilter& filter) {
  return hushmark_line(fmt::format("session {} stopped", filter.session));
}

// The pump stores plain pointers and takes no reference, so the sources must outlive the thread.
// The thread starts in the body, after sources_ has been filled.
AudioPump::AudioPump(std::vector<obs_source_t*> sources) : sources_(std::move(sources)) {
  thread_ = std::thread([this] { run(); });
}

// Destroying a std::thread that is still joinable ends the process, so the thread is joined here
// if stop() was not called before.
AudioPump::~AudioPump() {
  stop();
}

// Can be called again, since the thread is no longer joinable after the first join. The wait lasts
// until run() next tests the flag, normally within one 10 ms buffer.
void AudioPump::stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

void AudioPump::run() {
  std::vector<float> left(kFrames), right(kFrames);
  std::uint64_t timestamp = os_gettime_ns();
  auto next = std::chrono::steady_clock::now();
  std::uint64_t frame = 0;
  while (!stop_.load()) {
    for (std::uint32_t i = 0; i < kFrames; ++i) {
      // A ramp that repeats every 97 frames, from 0 to just under 0.25, with the right channel
      // inverted. Counting from frame rather than i keeps it continuous across buffers.
      left[i] = 0.25f * static_cast<float>((frame + i) % 97) / 97.0f;
      right[i] = -left[i];
    }
    frame += kFrames;
    for (obs_source_t* source : sources_) {
      obs_source_audio audio{};
      audio.data[0] = reinterpret_cast<const std::uint8_t*>(left.data());
      audio.data[1] = reinterpret_cast<const std::uint8_t*>(right.data());
      audio.frames = kFrames;
      audio.speakers = SPEAKERS_STEREO;
      audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
      audio.samples_per_sec = kRate;
      audio.timestamp = timestamp;
      obs_source_output_audio(source, &audio);
    }
    // Counts rounds, not calls: one buffer handed to every source adds 1.
    buffers_.fetch_add(1);
    // Advances by the buffer's exact length, 480 * 1000000000 / 48000 = 10000000 ns, so the
    // timestamps are contiguous even when the thread wakes late. The 64-bit operand keeps the
    // product from overflowing 32 bits.
    timestamp += std::uint64_t{kFrames} * 1'000'000'000 / kRate;
    next += 10ms;
    // Sleeping until an accumulated time instead of for 10 ms keeps delays from adding up; after a
    // late wake-up the next rounds follow at once until the pump has caught up.
    std::this_thread::sleep_until(next);
  }
}

// Reads the name of each thread of this process from /proc, so it works on Linux only. A thread
// that ends between the listing and the read leaves the name empty and is not counted.
std::size_t hushmark_threads() {
  std::size_t n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    n += name == "hushmark-net";
  }
  return n;
}

}  // namespace hushmark::testing
