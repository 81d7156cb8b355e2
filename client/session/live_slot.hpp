#pragma once
// The process-wide admission of one live session at a time.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace hushmark::client {

class LiveSlotGuard;

class LiveSessionSlot : public std::enable_shared_from_this<LiveSessionSlot> {
 public:
  struct Holder {
    std::string name;  // the parent source name of the live session's filter
    std::uint64_t number = 0;
  };

  static std::shared_ptr<LiveSessionSlot> create();

  // The current holder, for the properties and the tests.
  std::optional<Holder> holder() const;

 private:
  LiveSessionSlot() = default;
  friend std::variant<LiveSlotGuard, std::string> take_live_slot(
      const std::shared_ptr<LiveSessionSlot>& slot, std::uint64_t number, std::string name);
  friend class LiveSlotGuard;

  mutable std::mutex mutex_;
  std::optional<Holder> holder_;
  // Guards of the holder's number that are alive: a session that takes the slot again before
  // releasing it holds two, and the slot is free only once both are gone.
  std::uint64_t guards_ = 0;
};

// Holds the slot for one session number until released (destroyed or moved from).
class LiveSlotGuard {
 public:
  LiveSlotGuard(LiveSlotGuard&& other) noexcept;
  LiveSlotGuard& operator=(LiveSlotGuard&& other) noexcept;
  LiveSlotGuard(const LiveSlotGuard&) = delete;
  LiveSlotGuard& operator=(const LiveSlotGuard&) = delete;
  ~LiveSlotGuard();

  std::uint64_t number() const noexcept { return number_; }
  void release() noexcept;

 private:
  friend std::variant<LiveSlotGuard, std::string> take_live_slot(
      const std::shared_ptr<LiveSessionSlot>& slot, std::uint64_t number, std::string name);
  LiveSlotGuard(std::shared_ptr<LiveSessionSlot> slot, std::uint64_t number)
      : slot_(std::move(slot)), number_(number) {}

  std::shared_ptr<LiveSessionSlot> slot_;
  std::uint64_t number_ = 0;
};

// A guard when the slot is free or already held by `number` (the name then replaces the one
// held before); otherwise a copy of the holder's name.
std::variant<LiveSlotGuard, std::string> take_live_slot(
    const std::shared_ptr<LiveSessionSlot>& slot, std::uint64_t number, std::string name);

}  // namespace hushmark::client
