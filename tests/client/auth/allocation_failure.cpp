// The global allocation functions on malloc and free, with a per-thread failure that a test
// arms. Every non-aligned form is replaced, so that memory is always given back to the
// allocator it came from (also under AddressSanitizer, which brings its own).

#include "tests/client/auth/allocation_failure.hpp"

#include <cstdlib>
#include <new>

namespace {

struct Armed {
  bool armed = false;
  bool failed = false;
  std::size_t allowed = 0;
};

thread_local Armed armed_here;

void* allocate(std::size_t size) {
  Armed& a = armed_here;
  if (a.armed && !a.failed) {
    if (a.allowed == 0) {
      a.failed = true;
      throw std::bad_alloc();
    }
    --a.allowed;
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace hushmark::client::test {

FailOneAllocation::FailOneAllocation(std::size_t allowed) {
  armed_here = Armed{true, false, allowed};
}
FailOneAllocation::~FailOneAllocation() {
  armed_here = Armed{};
}
bool FailOneAllocation::failed() const {
  return armed_here.failed;
}

}  // namespace hushmark::client::test

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
