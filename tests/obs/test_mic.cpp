/*
 * Creates test microphones of two input types that differ only in the asynchronous video flag;
 * create_mic obtains the host, and mic_type registers both types before handing out an id.
 */
#include "tests/obs/test_mic.hpp"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "tests/obs/obs_host.hpp"
#include "tests/obs/test_inputs.hpp"

namespace hushmark::testing {
namespace {

constexpr const char* kMicId = "hushmark_e2e_audio";
constexpr const char* kCameraMicId = "hushmark_e2e_camera_audio";

void register_mic_types() {
  // The static's initialiser runs once per process, so neither id is registered twice, even with
  // calls from several threads.
  static const bool registered = [] {
    register_test_input(kMicId, OBS_SOURCE_AUDIO, "Test microphone");
    register_test_input(kCameraMicId, OBS_SOURCE_AUDIO | OBS_SOURCE_ASYNC_VIDEO, "Test microphone");
    return true;
  }();
  (void)registered;
}

}  // namespace

const char* mic_type(bool video) {
  register_mic_types();
  return video ? kCameraMicId : kMicId;
}

obs::SourceRef create_mic(const char* name, bool video) {
  ObsHost::get();
  obs::SourceRef source(obs_source_create(mic_type(video), name, nullptr, nullptr));
  if (!source) throw std::runtime_error("could not create a test microphone");
  return source;
}

}  // namespace hushmark::testing
