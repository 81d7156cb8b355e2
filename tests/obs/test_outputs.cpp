#include "tests/obs/test_outputs.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <set>
#include <stdexcept>
#include <string>

#include "tests/obs/obs_host.hpp"

namespace hushmark::testing {
namespace {

void register_output_type(const char* id) {
  static std::mutex mutex;
  static std::set<std::string> registered;
  std::lock_guard lock(mutex);
  if (!registered.insert(id).second) return;
  obs_output_info info{};
  info.id = registered.find(id)->c_str();  // the set keeps the text for the process
  info.flags = OBS_OUTPUT_AUDIO;
  info.get_name = [](void*) { return "Test output"; };
  info.create = [](obs_data_t*, obs_output_t* self) -> void* { return self; };
  info.destroy = [](void*) {};
  info.start = [](void* data) {
    return obs_output_begin_data_capture(static_cast<obs_output_t*>(data), 0);
  };
  info.stop = [](void* data, uint64_t) {
    obs_output_end_data_capture(static_cast<obs_output_t*>(data));
  };
  info.raw_audio = [](void*, audio_data*) {};
  obs_register_output(&info);
}

}  // namespace

// Outputs take their video from OBS even when they carry none: OBS's video has to run.
void start_obs_video() {
  static const bool started = [] {
    // Kept mapped to the end, so that what the graphics libraries keep until the process ends
    // is reported with their names (and matched by the leak suppressions) rather than as an
    // unknown module's.
    for (const char* library : {"libobs-opengl.so", "libGL.so.1", "libEGL.so.1"})
      (void)dlopen(library, RTLD_NOW | RTLD_NODELETE);
    obs_video_info video{};
    video.graphics_module = "libobs-opengl";
    video.fps_num = 30;
    video.fps_den = 1;
    video.base_width = video.output_width = 320;
    video.base_height = video.output_height = 180;
    video.output_format = VIDEO_FORMAT_NV12;
    video.gpu_conversion = true;
    video.colorspace = VIDEO_CS_709;
    video.range = VIDEO_RANGE_PARTIAL;
    video.scale_type = OBS_SCALE_BICUBIC;
    const int result = obs_reset_video(&video);
    if (result != OBS_VIDEO_SUCCESS)
      throw std::runtime_error("obs_reset_video failed: " + std::to_string(result));
    return true;
  }();
  (void)started;
}

TestOutput::TestOutput(const char* id) {
  ObsHost::get();
  start_obs_video();
  register_output_type(id);
  output_ = obs_output_create(id, id, nullptr, nullptr);
  if (output_ == nullptr) throw std::runtime_error(std::string("could not create output ") + id);
}

TestOutput::~TestOutput() {
  stop();
  obs_output_release(output_);
}

bool TestOutput::start() {
  return obs_output_start(output_) && obs_output_active(output_);
}

void TestOutput::stop() {
  if (!obs_output_active(output_)) return;
  obs_output_force_stop(output_);
  // The capture ends on a thread of OBS's.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (obs_output_active(output_) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace hushmark::testing
