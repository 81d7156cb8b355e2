#include "src/plugin/runtime_slot.hpp"

#include <utility>
#include <vector>

namespace hushmark::obs {

namespace {

// Run times whose threads outlived their shutdown's limit. Destroying one would wait for its
// threads again; they finish on their own and keep what they use alive. Reachable, and never
// destroyed, for the rest of the process.
void keep_abandoned(std::shared_ptr<client::Runtime> runtime) {
  static std::mutex* const mutex = new std::mutex();
  static auto* const abandoned = new std::vector<std::shared_ptr<client::Runtime>>();
  std::lock_guard lock(*mutex);
  abandoned->push_back(std::move(runtime));
}

}  // namespace

void RuntimeSlot::put(std::shared_ptr<client::Runtime> runtime,
                      client::CancellationToken stopping) {
  std::optional<Held> found(Held{std::move(runtime), std::move(stopping)});
  {
    std::lock_guard lock(mutex_);
    held_.swap(found);
  }
  if (found) found->stopping.cancel();
  // `found` goes here, outside the lock: its run time is shut down as it is destroyed.
}

std::optional<RuntimeSlot::Held> RuntimeSlot::take() {
  std::optional<Held> out;
  std::lock_guard lock(mutex_);
  out.swap(held_);
  return out;
}

bool RuntimeSlot::empty() const {
  std::lock_guard lock(mutex_);
  return !held_.has_value();
}

RuntimeSlot& process_runtime_slot() {
  static RuntimeSlot* const slot = new RuntimeSlot();
  return *slot;
}

bool shutdown_runtime_slot(RuntimeSlot& slot, std::chrono::milliseconds limit) {
  // The lock is held only while the run time is taken out, not during the shutdown.
  auto held = slot.take();
  if (!held) return true;
  held->stopping.cancel();
  const bool in_time = held->runtime->shutdown(limit);
  if (!in_time) keep_abandoned(std::move(held->runtime));
  return in_time;
}

bool shutdown_runtime_slot(std::chrono::milliseconds limit) {
  return shutdown_runtime_slot(process_runtime_slot(), limit);
}

}  // namespace hushmark::obs
