#include "tests/obs/obs_host.hpp"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace hushmark::testing {

ObsHost& ObsHost::get() {
  static ObsHost* const host = new ObsHost();
  return *host;
}

ObsHost::ObsHost() {
  base_set_log_handler(&ObsHost::on_log, this);
  // Under a burst of parallel test processes the virtual X server now and then refuses a
  // connection ("Unable to open X display"); a failed start leaves nothing behind, so try again.
  bool started = false;
  for (int attempt = 1; attempt <= 10 && !started; ++attempt) {
    started = obs_startup("en-US", nullptr, nullptr);
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
  }
  if (!started) throw std::runtime_error("obs_startup failed");
  obs_audio_info audio{};
  audio.samples_per_sec = 48000;
  audio.speakers = SPEAKERS_STEREO;
  if (!obs_reset_audio(&audio)) throw std::runtime_error("obs_reset_audio failed");
  running_ = true;
}

void ObsHost::on_log(int level, const char* format, va_list args, void* param) {
  auto* self = static_cast<ObsHost*>(param);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  if (level <= LOG_WARNING) std::fprintf(stderr, "obs[%d]: %s\n", level, text.c_str());
  {
    std::lock_guard lock(self->mutex_);
    self->lines_.push_back({level, std::move(text)});
  }
  self->logged_.notify_all();
}

std::vector<ObsLogLine> ObsHost::log() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<ObsLogLine> ObsHost::log_with_prefix(std::string_view prefix) const {
  std::vector<ObsLogLine> out;
  for (auto& line : log())
    if (std::string_view(line.text).starts_with(prefix)) out.push_back(line);
  return out;
}

bool ObsHost::log_contains(int level, std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (const auto& line : lines_)
    if (line.level == level && line.text == text) return true;
  return false;
}

std::optional<ObsLogLine> ObsHost::wait_for_log(
    const std::function<bool(const ObsLogLine&)>& matches, std::chrono::milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_);
  std::size_t looked = 0;
  for (;;) {
    if (looked > lines_.size()) looked = 0;  // the log was cleared meanwhile
    for (; looked < lines_.size(); ++looked)
      if (matches(lines_[looked])) return lines_[looked];
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    logged_.wait_until(lock, until);
  }
}

std::optional<ObsLogLine> ObsHost::wait_for_log_containing(std::string_view text,
                                                           std::chrono::milliseconds limit) const {
  return wait_for_log(
      [text](const ObsLogLine& line) { return line.text.find(text) != std::string::npos; }, limit);
}

void ObsHost::clear_log() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

obs_module_t* ObsHost::data_module() {
#if defined(HUSHMARK_DATA_MODULE_PATH)
  if (data_module_ == nullptr) {
    const int result = obs_open_module(&data_module_, HUSHMARK_DATA_MODULE_PATH, HUSHMARK_DATA_DIR);
    if (result != MODULE_SUCCESS || data_module_ == nullptr)
      throw std::runtime_error("obs_open_module failed: " + std::to_string(result));
  }
#else
  throw std::runtime_error("this program was built without the test data module");
#endif
  return data_module_;
}

void ObsHost::shutdown() {
  if (!running_) return;
  running_ = false;
  // Sources released by the tests are destroyed on libobs's own task thread; shutting down
  // while it still works on them races with the teardown of the hotkeys they unregister.
  // (obs_wait_for_destroy_queue needs a video thread, which these tests do not start: a task
  // queued behind the pending destructions, and waited for, does the same.)
  obs_queue_task(
      OBS_TASK_DESTROY, [](void*) {}, nullptr, true);
  obs_shutdown();
}

}  // namespace hushmark::testing
