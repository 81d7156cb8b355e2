#include "client/session/live_slot.hpp"

#include <utility>

namespace hushmark::client {

std::shared_ptr<LiveSessionSlot> LiveSessionSlot::create() {
  return std::shared_ptr<LiveSessionSlot>(new LiveSessionSlot());
}

std::optional<LiveSessionSlot::Holder> LiveSessionSlot::holder() const {
  std::lock_guard lock(mutex_);
  return holder_;
}

std::variant<LiveSlotGuard, std::string> take_live_slot(
    const std::shared_ptr<LiveSessionSlot>& slot, std::uint64_t number, std::string name) {
  std::lock_guard lock(slot->mutex_);
  if (slot->holder_ && slot->holder_->number != number) return slot->holder_->name;
  if (!slot->holder_) slot->guards_ = 0;
  slot->holder_ = LiveSessionSlot::Holder{std::move(name), number};
  ++slot->guards_;
  return LiveSlotGuard(slot, number);
}

LiveSlotGuard::LiveSlotGuard(LiveSlotGuard&& other) noexcept
    : slot_(std::move(other.slot_)), number_(other.number_) {}

LiveSlotGuard& LiveSlotGuard::operator=(LiveSlotGuard&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = std::move(other.slot_);
    number_ = other.number_;
  }
  return *this;
}

LiveSlotGuard::~LiveSlotGuard() {
  release();
}

void LiveSlotGuard::release() noexcept {
  if (!slot_) return;
  {
    std::lock_guard lock(slot_->mutex_);
    // A guard whose slot has since passed to another session leaves it alone.
    if (slot_->holder_ && slot_->holder_->number == number_ && --slot_->guards_ == 0)
      slot_->holder_.reset();
  }
  slot_.reset();
}

}  // namespace hushmark::client
