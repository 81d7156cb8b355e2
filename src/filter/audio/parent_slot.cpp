#include "src/filter/audio/parent_slot.hpp"

#include <utility>

#include "src/lib/c_string.hpp"
#include "src/lib/guard.hpp"

namespace hushmark::obs {
namespace {

constexpr const char* kRenameSignal = "rename";

}  // namespace

ParentSlot::~ParentSlot() {
  if (!parent_captured()) return;
  // A parent whose last reference has gone can be renamed by nobody, and its signals go with
  // it; one that still exists must not call this slot once it is freed. Disconnecting waits
  // for a rename being announced on another thread.
  if (SourceRef parent = upgrade()) disconnect_rename(parent.get());
}

void ParentSlot::disconnect_rename(obs_source_t* parent) {
  if (signal_handler_t* signals = obs_source_get_signal_handler(parent))
    signal_handler_disconnect(signals, kRenameSignal, &ParentSlot::on_rename, this);
}

bool ParentSlot::capture(obs_source_t* parent) {
  WeakSourceRef weak(obs_source_get_weak_source(parent));
  if (!weak) return false;
  SourceRef earlier;
  {
    std::lock_guard lock(mutex_);
    if (weak_) earlier.reset(obs_weak_source_get_source(weak_.get()));
    weak_.swap(weak);
  }
  // The parent captured before (the same one, or another) stops calling this slot first, so
  // that the handler is connected once, to the parent now stored.
  if (earlier) disconnect_rename(earlier.get());
  {
    std::lock_guard lock(name_mutex_);
    renamed_ = false;
  }
  // Connected before the name is read, so that a rename in between reaches the copy.
  if (signal_handler_t* signals = obs_source_get_signal_handler(parent))
    signal_handler_connect(signals, kRenameSignal, &ParentSlot::on_rename, this);
  store_name(obs_source_get_name(parent), false);
  captured_.store(true, std::memory_order_release);
  return true;  // the replaced references, if any, are released here, outside the locks
}

void ParentSlot::store_name(const char* name, bool from_signal) {
  std::string text = text_from_obs(name);
  std::lock_guard lock(name_mutex_);
  if (!from_signal && renamed_) return;
  if (from_signal) renamed_ = true;
  name_.swap(text);
}

void ParentSlot::on_rename(void* data, calldata_t* call_data) noexcept {
  guarded_call([&] {
    auto* self = static_cast<ParentSlot*>(data);
    if (self == nullptr || call_data == nullptr) return;
    self->store_name(calldata_string(call_data, "new_name"), true);
  });
}

std::string ParentSlot::name() const {
  std::lock_guard lock(name_mutex_);
  return name_;
}

SourceRef ParentSlot::upgrade() const {
  std::lock_guard lock(mutex_);
  if (!weak_) return nullptr;
  return SourceRef(obs_weak_source_get_source(weak_.get()));
}

SourceRef parent_source(const ParentSlot& slot) {
  return slot.upgrade();
}

}  // namespace hushmark::obs
