#pragma once
// Makes one allocation of the calling thread fail, as memory that runs out does. The test
// executable that links allocation_failure.cpp replaces the global operator new for this.

#include <cstddef>

namespace hushmark::client::test {

// While it lives, the calling thread's allocations after the first `allowed` ones fail once
// with std::bad_alloc; later ones succeed again.
class FailOneAllocation {
 public:
  explicit FailOneAllocation(std::size_t allowed);
  ~FailOneAllocation();
  FailOneAllocation(const FailOneAllocation&) = delete;
  FailOneAllocation& operator=(const FailOneAllocation&) = delete;

  // Whether the failure has happened.
  bool failed() const;
};

}  // namespace hushmark::client::test
