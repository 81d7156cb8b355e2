#pragma once
// What a test executable that links the allocation hooks sees of the global operator new: the
// calling thread's allocations, reported to the observer installed on that thread, which may
// also make one fail as memory that runs out does. Every form of operator new and delete is
// replaced (on malloc and free), so memory always goes back to the allocator it came from, also
// under AddressSanitizer. Memory taken by other means (malloc, aligned_alloc) is not seen.

#include <cstddef>

namespace hushmark::testing {

class AllocationObserver {
 public:
  virtual ~AllocationObserver() = default;
  // Before `size` bytes are taken on this thread; false makes this allocation fail. Must not
  // allocate itself.
  virtual bool allow(std::size_t size) noexcept = 0;
};

// Installs an observer for the calling thread while it lives; the previous one comes back after.
class ObserveAllocations {
 public:
  explicit ObserveAllocations(AllocationObserver& observer);
  ~ObserveAllocations();
  ObserveAllocations(const ObserveAllocations&) = delete;
  ObserveAllocations& operator=(const ObserveAllocations&) = delete;

  // Stops observing before the end of the scope (once).
  void end();

 private:
  AllocationObserver* previous_;
  bool ended_ = false;
};

// Counts the calling thread's allocations and their bytes from its construction on.
class CountAllocations final : public AllocationObserver {
 public:
  CountAllocations() : scope_(*this) {}

  bool allow(std::size_t size) noexcept override {
    ++count_;
    bytes_ += size;
    return true;
  }
  std::size_t count() const { return count_; }
  std::size_t bytes() const { return bytes_; }
  // Stops counting and gives the count.
  std::size_t stop() {
    scope_.end();
    return count_;
  }

 private:
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
  ObserveAllocations scope_;
};

// Lets the calling thread's first `allowed` allocations through, fails the next one with
// std::bad_alloc (null from the nothrow forms), and lets later ones through again.
class FailOneAllocation final : public AllocationObserver {
 public:
  explicit FailOneAllocation(std::size_t allowed) : allowed_(allowed), scope_(*this) {}

  bool allow(std::size_t) noexcept override {
    if (failed_) return true;
    if (allowed_ == 0) {
      failed_ = true;
      return false;
    }
    --allowed_;
    return true;
  }
  // Whether the failure has happened.
  bool failed() const { return failed_; }

 private:
  std::size_t allowed_;
  bool failed_ = false;
  ObserveAllocations scope_;
};

}  // namespace hushmark::testing
